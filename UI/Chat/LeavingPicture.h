#pragma once
// A piece of a chat view that goes away while its layout closes at once:
// a picture of it, drawn where the piece was on `host` (a widget the piece
// sits in), fades out and moves `drop` pixels down towards the bottom edge
// with `timing`, then goes. The picture takes no input. Nothing is left
// when motion is instant or the piece is not on screen. Main thread only.

#include <QList>

class QWidget;
struct MotionTiming;

namespace LeavingPicture {

// The object name every picture carries.
inline constexpr auto kName = "qorChatLeaving";

QWidget* leave(QWidget& piece, QWidget& host, const MotionTiming& timing, int drop = 0);
// The pictures leaving over `host` now, oldest first.
QList<QWidget*> on(const QWidget& host);
// How far `picture` is into its leave: its opacity and its drop so far.
double opacity(const QWidget& picture);
int dropped(const QWidget& picture);

}  // namespace LeavingPicture
