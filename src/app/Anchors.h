// SPDX-License-Identifier: MIT
// Anchoring of a child to the edges of its parent, as a form designer sets it:
//
//   SetAnchors(Panel1, akLeft | akTop | akRight | akBottom);   // stretches both ways
//   SetAnchors(Button1, akTop | akRight);                      // moves with the right edge
//
// The child's distances to the anchored edges are taken from the geometry it has when
// SetAnchors is called (the parent at its designed size) and kept whenever the parent is
// resized. An edge pair anchored on both sides stretches; one anchored on the far side only
// moves; one anchored on neither stays where it is.
#pragma once

class QWidget;

namespace kestrune {

enum TAnchor : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

void SetAnchors(QWidget* child, int anchors);

}  // namespace kestrune
