// Depth of field: the frame is sharp at FocusDistance (world units from the eye) and blurs
// towards BlurRadius pixels as the view-space distance departs from it by FocusRange. Without a
// readable depth buffer the frame is left as it is.
texture thisframe;
texture Depth;
bool bHasDepth;
float2 rcpres;
float4x4 m44proj;

float FocusDistance = 1200;
float FocusRange = 1500;
float BlurRadius = 3;

sampler2D Frame = sampler_state { Texture = <thisframe>; MinFilter = LINEAR; MagFilter = LINEAR; AddressU = CLAMP; AddressV = CLAMP; };
sampler2D DepthSampler = sampler_state { Texture = <Depth>; MinFilter = POINT; MagFilter = POINT; };

float Distance(float2 uv) {
  float depth = tex2D(DepthSampler, uv).r;
  return depth >= 1 ? 1e6 : m44proj[3][2] / (depth - m44proj[2][2]);
}

float4 Focus(float2 uv : TEXCOORD0) : COLOR0 {
  if (!bHasDepth) return tex2D(Frame, uv);
  float blur = saturate(abs(Distance(uv) - FocusDistance) / FocusRange) * BlurRadius;
  // A 5x5 box of taps spread over the blur radius.
  float4 sum = 0;
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x) sum += tex2D(Frame, uv + float2(x, y) * rcpres * blur / 2);
  return sum / 25;
}

technique DepthOfField {
  pass P0 { PixelShader = compile ps_3_0 Focus(); }
}
