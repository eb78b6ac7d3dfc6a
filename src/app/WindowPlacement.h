#pragma once

class QWidget;

// Places a window of fixed size in the middle of the primary screen.
void centreOnScreen(QWidget &window);
