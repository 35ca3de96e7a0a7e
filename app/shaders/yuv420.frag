#version 440

layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

layout(binding = 1) uniform sampler2D texY;
layout(binding = 2) uniform sampler2D texU;
layout(binding = 3) uniform sampler2D texV;

// Full-range BT.601.
void main()
{
    float y = texture(texY, v_texcoord).r;
    float u = texture(texU, v_texcoord).r - 0.5;
    float v = texture(texV, v_texcoord).r - 0.5;
    vec3 rgb = vec3(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u);
    fragColor = vec4(rgb, 1.0) * qt_Opacity;
}
