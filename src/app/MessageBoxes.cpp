#include "app/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace {

MessageBoxes::Handler &handler()
{
    static MessageBoxes::Handler instance;
    return instance;
}

} // namespace

QString applicationTitle()
{
    return QStringLiteral("Tandrix Template Importer");
}

QMessageBox::StandardButton MessageBoxes::show(QMessageBox::Icon icon, const QString &text,
                                               QMessageBox::StandardButtons buttons)
{
    if (handler())
        return handler()(icon, text, buttons);

    QMessageBox::StandardButtons standard = buttons;
    standard.setFlag(QMessageBox::YesToAll, false);
    QMessageBox box(icon, applicationTitle(), text, standard, QApplication::activeWindow());
    // The yes-to-all role stands All between Yes and No; an action button
    // comes after No.
    const QAbstractButton *all = buttons.testFlag(QMessageBox::YesToAll)
                                     ? box.addButton(QStringLiteral("&All"), QMessageBox::ActionRole)
                                     : nullptr;
    // Closing the box clicks nothing, which tells it apart from every button.
    QMessageBox::StandardButton clicked = QMessageBox::NoButton;
    QObject::connect(&box, &QMessageBox::buttonClicked, [&](QAbstractButton *button) {
        clicked = button == all ? QMessageBox::YesToAll : box.standardButton(button);
    });
    box.exec();
    return clicked;
}

void MessageBoxes::setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}
