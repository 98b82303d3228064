#pragma once
// Subject mattes and subject detection of one picture, on the device.
//
// segment() draws the matte of the people or of the salient foreground of
// an upright picture: one 8-bit grey channel (QImage::Format_Grayscale8) of
// exactly the picture's pixel size, 255 for subject, 0 for background, with
// a 0.8-pixel feathered edge.
//
// - Person mode: people are the boxes of the HOG people detector, of the
//   face detector (Platform/Vision/FaceDetector) and of the upper-body
//   cascade, boxes of the same person merged, ordered left to right; each
//   one is cut out by GrabCut seeded from its box, at about 240 pixels high
//   whatever the person's size. A subject index of 0 or more picks one
//   person (an index not below the count gives no matte); no index, or a
//   negative one, takes them all. A picture without people has no matte.
//   When a cut-out comes back empty, the fallback cuts out all boxes
//   together and ignores the index.
//   Where a learned person model is handed in (LearnedModel) and its file
//   still has its pinned SHA-256, the network draws the matte instead: all
//   of it, or with an index only what lies in that person's box (grown by a
//   tenth). A file whose digest does not match is deleted, a line is logged,
//   and the classical path is taken. The digest is checked before every
//   load (each thread loads once, and again when the file's size or time
//   changes).
// - Foreground mode: spectral-residual saliency, thresholded by Otsu, seeds
//   the objects; as the saliency of a flat object lies on its outline, each
//   object is then grown by colour: the pixels whose colour stands apart
//   from the background's colours (learnt away from the seeds) and whose
//   region touches a seed. Split into connected components (holes filled,
//   specks under 0.4 % of the picture dropped) ordered by their first pixel
//   (row by row); the index picks one component as above. No salient object
//   (a flat picture, or saliency above the threshold less than 2.5 times
//   that below it, as in noise): no matte.
// - Prompt mode (a subject named in words): never drawn here, no matte.
//
// downscaledCopy() shrinks a frame before segmentation: at most 540 pixels
// high, aspect ratio kept; a picture up to 540 high keeps its size, one 1
// pixel high or less (or null) gives nothing. segment() itself also works
// on a copy at most 540 high and scales the matte to the picture.
//
// detect() lists people, faces and foreground objects with boxes as
// fractions of the picture, origin top-left, y pointing down. An object's
// index is the subject index that segment() in foreground mode accepts for
// the same picture.
//
// Failures are never thrown: an OpenCV error gives no matte or a shorter
// list.
//
// Thread contract: every function may run on any thread and blocks until it
// is done. Detectors (cascades, HOG, the learned network) are kept per
// thread and never shared.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SubjectSegmenter {
 public:
  enum class Mode { person, foreground, prompt };

  // One detected subject.
  struct Subject {
    double x = 0;              // horizontal centre of the box, 0 left, 1 right
    double y = 0;              // vertical centre of the box, 0 top, 1 bottom
    double width = 0;          // fraction of the picture's width
    double height = 0;         // fraction of the picture's height
    QString kind;              // "person", "face" or "object"
    std::optional<int> index;  // position in its list; detect() always sets it
    double area = 0;           // width × height
    bool operator==(const Subject&) const = default;
  };

  struct Detection {
    QList<Subject> people;   // left to right, as segment() numbers them
    QList<Subject> faces;    // left to right
    QList<Subject> objects;  // foreground components; indices may have gaps
  };

  // An installed person-matting network (ONNX, run by OpenCV's DNN module;
  // the picture-search install fetches it, VisualModels::personModel()):
  // input 1×3×H×W RGB scaled to 0…1 (H and W multiples of 32), first output
  // channel the probability of person, at any size.
  struct LearnedModel {
    QString path;
    QString sha256;  // 64 lower-case hexadecimal characters
    bool operator==(const LearnedModel&) const = default;
  };

  // The picture to segment, in Format_RGB888: `image` scaled to at most 540
  // pixels high with its aspect ratio (1920 × 1080 gives 960 × 540); a
  // picture no taller keeps its size. Null for a null image or one 1 pixel
  // high or less.
  static QImage downscaledCopy(const QImage& image);

  // The matte of `image` (upright, any format; in practice the output of
  // downscaledCopy()), or a null image when there is none. `subjectIndex`:
  // absent or negative is every subject.
  static QImage segment(const QImage& image, Mode mode, std::optional<int> subjectIndex,
                        const std::optional<LearnedModel>& model = std::nullopt);

  // The people, faces and foreground objects of `image`.
  static Detection detect(const QImage& image);

  // The box of the set pixels of a mask, sampling every second row and
  // column from 0 (pixels at odd rows or columns are not seen), as fractions
  // of the mask with the origin at the top-left. A pixel is set when, for a
  // floating-point format, its first (red) channel is above 0.5; for any
  // other format, when its grey value (Grayscale8 and Alpha8 as they are,
  // others converted to Grayscale8) is 128 or more. Nothing for a null mask
  // or one without a set pixel.
  static std::optional<QRectF> bounds(const QImage& mask);

  // The heads and shoulders the upper-body cascade finds in `image`
  // (upright, any format), boxed as the cascade boxes them (not grown to
  // the figure as people are), as fractions of the picture with the origin
  // at the top-left; largest first, equal areas in the cascade's order.
  // None when the cascade did not load.
  static QList<QRectF> upperBodyBoxes(const QImage& image);

  // A run of pictures segmented in the order they are shown (the frames of
  // a range bake), each as segment() would with the run's mode, index and
  // model, except that in person mode the people are not looked for in
  // every picture. The detectors look at the first picture, at the fifth
  // after the last they looked at unless the picture away from the people
  // is still the one looked at (then at the fifteenth at the latest), and
  // whenever the boxes carried from the picture before no longer fit: the
  // picture's thumbnail differs much from the one before (a cut), a box's
  // patch of the picture before is found nowhere near it, or a box left the
  // picture. In the pictures between, each box follows its patch of the
  // picture before. A person who comes in between is found at the next
  // look. Pictures of another size than the one before are looked at
  // afresh.
  //
  // next() is called from one thread at a time, pictures in order; the
  // functions it returns may run on any thread, at once and in any order.
  class Run {
   public:
    explicit Run(Mode mode, std::optional<int> subjectIndex = std::nullopt,
                 std::optional<LearnedModel> model = std::nullopt);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Takes the next picture (upright, any format): its people are found or
    // carried here, on the caller's thread. The function returned draws its
    // matte (null: none), as segment() describes.
    std::function<QImage()> next(const QImage& image);
    // How many pictures the detectors have looked at.
    int looks() const;

   private:
    struct State;
    std::unique_ptr<State> state_;
  };

  // One foreground object of the saliency map, as foreground mode cuts it.
  struct Salient {
    QRectF box;  // its bounding box, fractions of the picture, origin top-left
    // The mean saliency of the object's pixels above the threshold (of all
    // its pixels when none is), the map normalised to 0…1 over the picture
    // (its least value 0, its greatest 1).
    double confidence = 0;
    bool operator==(const Salient&) const = default;
  };
  // The foreground objects of `image`, in the order of detect()'s objects;
  // none where foreground mode finds none (a flat picture, or noise).
  static QList<Salient> salientBoxes(const QImage& image);
};
