// Fog: the frame fades towards a fog colour with the distance that the depth buffer holds.
// Without a readable depth buffer the frame is left as it is.
texture thisframe;
texture Depth;
bool bHasDepth;

float4 FogColour < string UIName = "Fog colour"; > = float4(0.75, 0.8, 0.85, 1);
float FogStart = 0.2;  // depth where the fog begins (0 near, 1 far)
float FogEnd = 1.0;    // depth where it hides everything

sampler2D Frame = sampler_state { Texture = <thisframe>; MinFilter = POINT; MagFilter = POINT; };
sampler2D DepthSampler = sampler_state { Texture = <Depth>; MinFilter = POINT; MagFilter = POINT; };

float4 Fog(float2 uv : TEXCOORD0) : COLOR0 {
  float4 colour = tex2D(Frame, uv);
  if (!bHasDepth) return colour;
  float amount = saturate((tex2D(DepthSampler, uv).r - FogStart) / (FogEnd - FogStart));
  return lerp(colour, FogColour, amount * FogColour.a);
}

technique Fog {
  pass P0 { PixelShader = compile ps_2_0 Fog(); }
}
