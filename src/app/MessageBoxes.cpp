#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>

namespace {

MessageBoxes::Handler &handler()
{
    static MessageBoxes::Handler instance;
    return instance;
}

} // namespace

QString ApplicationTitle()
{
    return QStringLiteral("Tandrix Template Importer");
}

QMessageBox::StandardButton MessageBoxes::Show(QMessageBox::Icon icon, const QString &text,
                                               QMessageBox::StandardButtons buttons)
{
    if (handler())
        return handler()(icon, text, buttons);

    QMessageBox box(icon, ApplicationTitle(), text, buttons, QApplication::activeWindow());
    if (QAbstractButton *all = box.button(QMessageBox::YesToAll))
        all->setText(QStringLiteral("&All"));
    // Closing the box clicks nothing, which tells it apart from every button.
    QMessageBox::StandardButton clicked = QMessageBox::NoButton;
    QObject::connect(&box, &QMessageBox::buttonClicked,
                     [&](QAbstractButton *button) { clicked = box.standardButton(button); });
    box.exec();
    return clicked;
}

void MessageBoxes::SetHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}
