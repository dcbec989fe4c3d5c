// Tints the screen towards a colour, by a strength that scripts set. One pass.
string Name = "Tint";

texture thisframe;
texture Depth;
float2 rcpres;
bool bHasDepth;
float4x4 m44view;
float4 f4Time;
float3 f3EyeForward;

float4 TintColour : COLOR0 < string UIName = "Tint colour"; > = float4(1.0, 0.8, 0.6, 1.0);
float Strength = 0.25f;
int Steps = 3;

// A texture loaded from a file beside the effect.
texture Noise < string filename = "tint_noise.bmp"; >;

sampler2D Frame = sampler_state {
  Texture = <thisframe>;
  MinFilter = POINT;
  MagFilter = POINT;
};

sampler2D NoiseSampler = sampler_state { Texture = (Noise); AddressU = WRAP; };

struct VSOUT {
  float4 position : POSITION;
  float2 uv : TEXCOORD0;
};

VSOUT FrameVS(float4 position : POSITION, float2 uv : TEXCOORD0) {
  VSOUT result;
  result.position = position;
  result.uv = uv + 0.5 * rcpres;
  return result;
}

float4 TintPS(float2 uv : TEXCOORD0) : COLOR0 {
  float4 colour = tex2D(Frame, uv);
  if (bHasDepth) { colour.a = 1; }
  return lerp(colour, colour * TintColour, Strength);
}

technique Tint < string Author = "examples"; > {
  pass P0 {
    VertexShader = compile vs_2_0 FrameVS();
    PixelShader = compile ps_2_0 TintPS();
  }
}
