#version 440
// Cuts the corners of the source to a radius, with one pixel of smoothing.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 half_ = itemSize * 0.5;
    vec2 q = abs(qt_TexCoord0 * itemSize - half_) - (half_ - vec2(radius));
    float d = length(max(q, 0.0)) - radius;
    fragColor = texture(source, qt_TexCoord0) * clamp(0.5 - d, 0.0, 1.0) * qt_Opacity;
}
