#pragma once
// Faces in a picture, found on the device by OpenCV's Haar cascades: the
// frontal cascade and the profile cascade (run on the picture and on its
// mirror image, so faces turned either way are found). Hits of the two
// cascades that overlap are one face, whose box is the frontal hit's (the
// tighter fit) when there is one, else the union of the profile hits.
//
// Boxes are fractions of the picture with the origin at the top-left and y
// pointing down: x and width of its width, y and height of its height.
// Cascade boxes are square and tight: from the forehead to just below the
// mouth, cheek to cheek, leaving out hair, ears and most of the chin.
//
// The cascades are the XML files of Debian's opencv-data, looked up at run
// time (cascadeFolder()). A cascade that is missing or does not load is
// logged once per file and process; a detector without its frontal cascade
// finds nothing. detect() never throws: a failure inside OpenCV gives no
// faces.
//
// OpenCV's detectors live in the vision module (Platform/Vision/
// VisionModule), opened by the first detector made. Where the module is
// missing or does not open, a detector is not ready and finds nothing, and
// unavailableText() names the module and why.
//
// Thread contract: a detector is used by one thread at a time (OpenCV's
// cascade classifiers keep scratch state). forThisThread() gives each
// thread its own, loaded on first use and never shared.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

class FaceDetector {
 public:
  // The cascades of `folder` (cascadeFolder() when empty).
  explicit FaceDetector(const QString& folder = QString());
  ~FaceDetector();
  FaceDetector(const FaceDetector&) = delete;
  FaceDetector& operator=(const FaceDetector&) = delete;

  // The faces of `image` (any format), largest first. None for a null or
  // tiny picture, or when the frontal cascade did not load.
  // With `smallest` above 0, only faces whose box is at least that share of
  // the picture's shorter side are looked for: the cascades skip the
  // finer scales, where most of their time goes. With `profilesWhenNoFrontal`
  // the profile cascade (both ways) runs only when the frontal one finds no
  // face: a caller that wants one face, not every face, is spared two of the
  // three passes whenever the face is turned to the camera.
  QList<QRectF> detect(const QImage& image, double smallest = 0,
                       bool profilesWhenNoFrontal = false);

  // True when the frontal cascade loaded (the profile one is optional).
  bool isReady() const;

  // The calling thread's detector over cascadeFolder().
  static FaceDetector& forThisThread();

  // Where the cascades are read: the first of
  // /usr/share/opencv4/haarcascades, /usr/share/opencv/haarcascades and
  // /usr/local/share/opencv4/haarcascades that holds the frontal cascade
  // (the first when none does).
  static QString cascadeFolder();

  // The sentence a reading that needs faces refuses with when the frontal
  // cascade is missing: it names the file, the folder and the package
  // (opencv-data) that installs it; or, when the vision module did not
  // open, the module's file and why.
  static QString unavailableText();

  // File names inside the folder.
  static constexpr const char* kFrontalCascade = "haarcascade_frontalface_alt.xml";
  static constexpr const char* kProfileCascade = "haarcascade_profileface.xml";

 private:
  struct ThisThread {};
  explicit FaceDetector(ThisThread);
  struct Cascades;
  std::unique_ptr<Cascades> cascades_;
};
