#version 440

layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;
layout(location = 0) out vec2 v_texcoord;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

void main()
{
    v_texcoord = a_texcoord;
    gl_Position = qt_Matrix * vec4(a_position, 0.0, 1.0);
}
