// Darkens the edges of the picture in two passes: the first finds them in "thisframe", the
// second blends its result, read from "lastpass", over the frame.
texture thisframe;
texture lastpass;
float2 rcpres;
float Strength = 0.5;

sampler2D Frame = sampler_state { Texture = <thisframe>; MinFilter = POINT; MagFilter = POINT; };
sampler2D Edges = sampler_state { Texture = <lastpass>; MinFilter = POINT; MagFilter = POINT; };

float4 FindEdges(float2 uv : TEXCOORD0) : COLOR0 {
  float4 here = tex2D(Frame, uv);
  float4 right = tex2D(Frame, uv + float2(rcpres.x, 0));
  float4 below = tex2D(Frame, uv + float2(0, rcpres.y));
  return abs(here - right) + abs(here - below);
}

float4 Blend(float2 uv : TEXCOORD0) : COLOR0 {
  return tex2D(Frame, uv) * (1 - Strength * tex2D(Edges, uv));
}

technique Edges {
  pass Find { PixelShader = compile ps_2_0 FindEdges(); }
  pass Blend { PixelShader = compile ps_2_0 Blend(); }
}
