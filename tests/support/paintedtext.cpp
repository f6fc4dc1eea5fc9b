/*
 * Collects the texts a widget paints without producing an image. The widget is rendered onto a
 * device whose paint engine stores the text items and drops paths and pixmaps.
 */
#include "tests/support/paintedtext.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>
#include <climits>

namespace {

// A paint engine that keeps the text items it is given and draws nothing.
class TextRecorder : public QPaintEngine {
 public:
  // Claiming all features keeps QPainter from emulating missing ones, which could turn the drawing
  // into other calls.
  TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState &) override {}
  void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
  void drawPath(const QPainterPath &) override {}
  void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
  Type type() const override { return QPaintEngine::User; }
  QStringList texts;
};

class RecordingDevice : public QPaintDevice {
 public:
  explicit RecordingDevice(QSize size) : size_(size) {}
  QPaintEngine *paintEngine() const override { return &engine; }
  // Mutable because paintEngine() is const yet must return a pointer through which the engine can
  // be changed.
  mutable TextRecorder engine;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        // A fixed resolution keeps the layout of text independent of the screen.
        return 96;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // Qt expects the pixel ratio here as a scaled integer; for a ratio of 1 that is the scale
        // itself.
        return int(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  QSize size_;
};

}  // namespace

QStringList paintedTexts(QWidget *widget) {
  RecordingDevice device(widget->size());
  // Rendering includes child widgets, so their texts are collected too, in painting order.
  widget->render(&device);
  return device.engine.texts;
}
