#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

// The application's title: its name and the title of its message boxes.
QString applicationTitle();

// Every message box of the program goes through here, so that a test can
// answer them instead of a modal box waiting for a user.
namespace MessageBoxes {

using Handler = std::function<QMessageBox::StandardButton(QMessageBox::Icon icon, const QString &text,
                                                          QMessageBox::StandardButtons buttons)>;

// A modal box titled with the application title. Gives the button clicked,
// or NoButton when the box was closed without one. A YesToAll button reads
// "All" and stands after Yes and No.
QMessageBox::StandardButton show(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons);

// Answers every box with the handler instead of showing it; an empty handler
// brings the boxes back.
void setHandler(Handler handler);

} // namespace MessageBoxes
