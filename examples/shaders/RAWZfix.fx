// Converts a RAWZ depth texture into plain depth values (one float per pixel).
texture RAWZdepth;
sampler2D Raw = sampler_state { Texture = <RAWZdepth>; MinFilter = POINT; MagFilter = POINT; };

float4 Convert(float2 uv : TEXCOORD0) : COLOR0 {
  float3 bytes = floor(tex2D(Raw, uv).arg * 255 + 0.5);
  return dot(bytes, float3(0.996093809371817670572857294849, 0.0038909914428586627756752238080039,
                           1.5199185323666651467481343000015e-5) / 255.0);
}

technique RAWZfix {
  pass P0 { PixelShader = compile ps_2_0 Convert(); }
}
