#include "VideoYuvMaterial.h"

#include <cstring>

VideoYuvMaterial::VideoYuvMaterial() { setFlag(Blending, false); }

QSGMaterialType* VideoYuvMaterial::type() const {
  static QSGMaterialType kType;
  return &kType;
}

QSGMaterialShader* VideoYuvMaterial::createShader(QSGRendererInterface::RenderMode) const { return new VideoYuvShader; }

int VideoYuvMaterial::compare(const QSGMaterial* other) const {
  const auto* o = static_cast<const VideoYuvMaterial*>(other);
  for (int i = 0; i < 3; ++i) {
    if (plane(i) != o->plane(i)) return plane(i) < o->plane(i) ? -1 : 1;
  }
  return 0;
}

VideoYuvShader::VideoYuvShader() {
  setShaderFileName(VertexStage, QStringLiteral(":/shaders/yuv420.vert.qsb"));
  setShaderFileName(FragmentStage, QStringLiteral(":/shaders/yuv420.frag.qsb"));
}

bool VideoYuvShader::updateUniformData(RenderState& state, QSGMaterial*, QSGMaterial*) {
  QByteArray* buffer = state.uniformData();
  if (buffer->size() < 68) return false;
  const QMatrix4x4 matrix = state.combinedMatrix();
  std::memcpy(buffer->data(), matrix.constData(), 64);
  const float opacity = state.opacity();
  std::memcpy(buffer->data() + 64, &opacity, 4);
  return true;
}

void VideoYuvShader::updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* newMaterial,
                                        QSGMaterial*) {
  auto* material = static_cast<VideoYuvMaterial*>(newMaterial);
  const int index = binding - 1;
  if (index < 0 || index > 2) return;
  QSGTexture* plane = material->plane(index);
  if (!plane) return;
  // The planes' own upload: the scene graph's texture commits its image once.
  plane->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
  *texture = plane;
  if (index == 2) material->uploadPending = false;
}
