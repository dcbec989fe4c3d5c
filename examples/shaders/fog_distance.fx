// Distance fog: the frame fades towards a fog colour with the distance from the eye, in world
// units, which the depth buffer and the projection give. Without a readable depth buffer the
// frame is left as it is.
texture thisframe;
texture Depth;
bool bHasDepth;
float4x4 m44proj;

float4 FogColour < string UIName = "Fog colour"; > = float4(0.75, 0.8, 0.85, 1);
float FogStart = 1000;  // distance where the fog begins
float FogEnd = 6000;    // distance where it hides everything

sampler2D Frame = sampler_state { Texture = <thisframe>; MinFilter = POINT; MagFilter = POINT; };
sampler2D DepthSampler = sampler_state { Texture = <Depth>; MinFilter = POINT; MagFilter = POINT; };

float4 Fog(float2 uv : TEXCOORD0) : COLOR0 {
  float4 colour = tex2D(Frame, uv);
  if (!bHasDepth) return colour;
  // The depth buffer holds proj._33 + proj._43 / z for the view-space z.
  float depth = tex2D(DepthSampler, uv).r;
  float z = depth >= 1 ? FogEnd : m44proj[3][2] / (depth - m44proj[2][2]);
  float amount = saturate((z - FogStart) / (FogEnd - FogStart));
  return lerp(colour, FogColour, amount * FogColour.a);
}

technique Fog {
  pass P0 { PixelShader = compile ps_3_0 Fog(); }
}
