#pragma once
// Sizing a window by the size its client area (inside border, caption and menu bar)
// should get.

class QWidget;

// Client sizes in pixels, outer sizes in twips. A negative client width or height keeps
// the window's current outer width or height.
void CalcFormOuterSize(QWidget* form, float clientWidth, float& outerWidth, float clientHeight,
                       float& outerHeight);
// Resizes the window, keeping its left and top, until the outer size no longer changes (a
// menu bar may wrap differently at the new width).
void SetFormClientSize(QWidget* form, float clientWidth, float clientHeight);
