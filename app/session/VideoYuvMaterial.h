#pragma once

#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTexture>
#include <array>
#include <memory>

// Three 8-bit planes (Y, U, V) drawn as one picture by the YUV shader pack.
class VideoYuvMaterial : public QSGMaterial {
 public:
  VideoYuvMaterial();

  QSGMaterialType* type() const override;
  QSGMaterialShader* createShader(QSGRendererInterface::RenderMode mode) const override;
  int compare(const QSGMaterial* other) const override;

  // Owned; index 0 Y, 1 U, 2 V.
  QSGTexture* plane(int index) const { return planes_[static_cast<size_t>(index)].get(); }
  void setPlane(int index, QSGTexture* texture) { planes_[static_cast<size_t>(index)].reset(texture); }
  bool uploadPending = false;

 private:
  std::array<std::unique_ptr<QSGTexture>, 3> planes_;
};

class VideoYuvShader : public QSGMaterialShader {
 public:
  VideoYuvShader();
  bool updateUniformData(RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override;
  void updateSampledImage(RenderState& state, int binding, QSGTexture** texture, QSGMaterial* newMaterial,
                          QSGMaterial* oldMaterial) override;
};
