// The real message boxes, offscreen, with no scripted answers: a timer finds
// the modal box and clicks it as a user would.
#include "app/MessageBoxes.h"
#include "app/QtUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

Q_DECLARE_METATYPE(Ui::Answer)

namespace {

// Runs the action on the next modal box once it is shown.
void onNextBox(std::function<void(QMessageBox &)> action)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action(*box);
    });
    poll->start(10);
}

// The box's buttons from left to right, by their texts.
QStringList buttonsInOrder(const QMessageBox &box)
{
    QList<QAbstractButton *> buttons = box.buttons();
    std::sort(buttons.begin(), buttons.end(), [](const QAbstractButton *a, const QAbstractButton *b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList texts;
    for (const QAbstractButton *button : buttons)
        texts << button->text();
    return texts;
}

} // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void replacePrompt_data()
    {
        QTest::addColumn<QString>("click"); // empty: the box is closed
        QTest::addColumn<Ui::Answer>("answer");

        QTest::newRow("Yes") << "&Yes" << Ui::Answer::Yes;
        QTest::newRow("No") << "&No" << Ui::Answer::No;
        QTest::newRow("All") << "&All" << Ui::Answer::All;
        QTest::newRow("closed") << QString() << Ui::Answer::Closed;
    }

    // Yes, No and All, in that order, each answering as itself.
    void replacePrompt()
    {
        QFETCH(QString, click);
        QFETCH(Ui::Answer, answer);
        QStringList order;
        onNextBox([&](QMessageBox &box) {
            order = buttonsInOrder(box);
            if (click.isEmpty()) {
                box.close();
                return;
            }
            for (QAbstractButton *button : box.buttons()) {
                if (button->text() == click)
                    button->click();
            }
        });
        QtUi ui;

        const Ui::Answer given = ui.askYesNoAll(QStringLiteral("Template with same Name found."));

        QCOMPARE(order, QStringList({"&Yes", "&No", "&All"}));
        QCOMPARE(given, answer);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestMessageBoxes test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_message_boxes.moc"
