// Motion trail: each frame keeps some of the last one, so what moves leaves a fading trail.
texture thisframe;
texture lastframe;

float Persistence = 0.6;  // how much of the last frame stays

sampler2D Frame = sampler_state { Texture = <thisframe>; MinFilter = POINT; MagFilter = POINT; };
sampler2D Last = sampler_state { Texture = <lastframe>; MinFilter = POINT; MagFilter = POINT; };

float4 Trail(float2 uv : TEXCOORD0) : COLOR0 {
  return lerp(tex2D(Frame, uv), tex2D(Last, uv), Persistence);
}

technique Trail {
  pass P0 { PixelShader = compile ps_2_0 Trail(); }
}
