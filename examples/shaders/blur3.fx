// A three-pass blur: each pass after the first reads the previous one from "lastpass".
texture thisframe;
texture lastpass;
texture lastframe;
float2 rcpres;
float Offsets[3] = {1.0, 2.0, 3.0};

sampler2D Frame = sampler_state { Texture = <thisframe>; };
sampler2D Previous = sampler_state { Texture = <lastpass>; };

float4 First(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Frame, uv + rcpres * Offsets[0]); }
float4 Again(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Previous, uv + rcpres * Offsets[1]); }

technique Blur {
  pass One { PixelShader = compile ps_2_0 First(); }
  pass Two { PixelShader = compile ps_2_0 Again(); }
  pass Three { PixelShader = compile ps_2_0 Again(); }
}
