#include "modal_answerer.h"

#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(QMessageBox::StandardButton)

class TestModalAnswerer : public QObject {
    Q_OBJECT

private slots:
    void answers_boxes_in_order();
    void answers_by_button_text();
    void enter_presses_the_default_button_data();
    void enter_presses_the_default_button();
    void closes_an_unexpected_box_as_esc_does();
    void reports_an_answer_the_box_lacks();
    void hands_other_dialogs_to_their_handler();
    void rejects_a_dialog_without_handler();
    void answers_a_box_opened_from_inside_a_dialog();
};

void TestModalAnswerer::answers_boxes_in_order()
{
    QWidget parent;
    ModalAnswerer boxes;
    boxes.push(QMessageBox::Yes);
    boxes.push(QMessageBox::No);

    QCOMPARE(QMessageBox::question(&parent, QStringLiteral("Първи"), QStringLiteral("Да?")),
             QMessageBox::Yes);
    QCOMPARE(QMessageBox::question(&parent, QStringLiteral("Втори"), QStringLiteral("Не?")),
             QMessageBox::No);
    QCOMPARE(boxes.seen(), (QList<SeenBox>{{QMessageBox::Question, "Първи", "Да?"},
                                           {QMessageBox::Question, "Втори", "Не?"}}));
    QCOMPARE(boxes.pending(), 0);
    QVERIFY(boxes.problems().isEmpty());
}

void TestModalAnswerer::answers_by_button_text()
{
    QWidget parent;
    ModalAnswerer boxes;
    boxes.push(QStringLiteral("Повтори"));

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Грешка"), QStringLiteral("Няма връзка"),
                    QMessageBox::Ok, &parent);
    QPushButton *retry = box.addButton(QStringLiteral("Повтори"), QMessageBox::AcceptRole);
    box.exec();

    QCOMPARE(box.clickedButton(), retry);
    QCOMPARE(boxes.seen(),
             (QList<SeenBox>{{QMessageBox::Critical, "Грешка", "Няма връзка"}}));
}

void TestModalAnswerer::enter_presses_the_default_button_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("default_button");
    QTest::addColumn<QMessageBox::StandardButton>("answer");

    // None set: none is recorded, and Enter takes the button Qt gives the focus.
    QTest::newRow("none set: Yes") << QMessageBox::NoButton << QMessageBox::Yes;
    QTest::newRow("No made the default") << QMessageBox::No << QMessageBox::No;
}

void TestModalAnswerer::enter_presses_the_default_button()
{
    QFETCH(QMessageBox::StandardButton, default_button);
    QFETCH(QMessageBox::StandardButton, answer);
    QWidget parent;
    ModalAnswerer boxes;
    boxes.push_enter();

    QCOMPARE(QMessageBox::question(&parent, QStringLiteral("Въпрос"), QStringLiteral("Сигурен ли си?"),
                                   QMessageBox::Yes | QMessageBox::No, default_button),
             answer);
    QCOMPARE(boxes.default_buttons(), QList<QMessageBox::StandardButton>{default_button});
    QVERIFY(boxes.problems().isEmpty());
}

void TestModalAnswerer::closes_an_unexpected_box_as_esc_does()
{
    QWidget parent;
    ModalAnswerer boxes;

    QCOMPARE(QMessageBox::information(&parent, QStringLiteral("Готово"), QStringLiteral("Записано")),
             QMessageBox::Ok);
    QCOMPARE(QMessageBox::question(&parent, QStringLiteral("Въпрос"), QStringLiteral("Сигурен ли си?")),
             QMessageBox::No);
    QCOMPARE(boxes.seen(), (QList<SeenBox>{{QMessageBox::Information, "Готово", "Записано"},
                                           {QMessageBox::Question, "Въпрос", "Сигурен ли си?"}}));
    QVERIFY(boxes.problems().isEmpty());
}

void TestModalAnswerer::reports_an_answer_the_box_lacks()
{
    QWidget parent;
    ModalAnswerer boxes;
    boxes.push(QMessageBox::Yes);

    QCOMPARE(QMessageBox::warning(&parent, QStringLiteral("Внимание"), QStringLiteral("Текст")),
             QMessageBox::Ok);
    QCOMPARE(boxes.problems().size(), 1);
    QVERIFY(boxes.problems().constFirst().contains(QStringLiteral("Внимание")));
}

void TestModalAnswerer::hands_other_dialogs_to_their_handler()
{
    QWidget parent;
    QTemporaryDir dir;
    const QString wanted = dir.filePath(QStringLiteral("client.conf"));
    ModalAnswerer boxes;
    boxes.push_file(wanted);

    const QString chosen = QFileDialog::getSaveFileName(
        &parent, QStringLiteral("Запази"), dir.filePath(QStringLiteral("wg-client.conf")),
        QStringLiteral("WireGuard (*.conf)"));

    QCOMPARE(chosen, wanted);
    QCOMPARE(boxes.dialogs(), QStringList{QStringLiteral("Запази")});
    QVERIFY(boxes.seen().isEmpty());
    QCOMPARE(boxes.pending(), 0);
    QVERIFY(boxes.problems().isEmpty());
}

void TestModalAnswerer::rejects_a_dialog_without_handler()
{
    QWidget parent;
    ModalAnswerer boxes;
    QDialog dialog(&parent);
    dialog.setWindowTitle(QStringLiteral("Диалог"));

    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(boxes.dialogs(), QStringList{QStringLiteral("Диалог")});
    QCOMPARE(boxes.problems().size(), 1);
}

// A dialog button that opens a message box before closing the dialog: the box
// runs inside the dialog's answer and must still be answered.
void TestModalAnswerer::answers_a_box_opened_from_inside_a_dialog()
{
    QWidget parent;
    QDialog dialog(&parent);
    dialog.setWindowTitle(QStringLiteral("Грешка при връзка"));
    auto *copy = new QPushButton(QStringLiteral("Копирай"));
    (new QVBoxLayout(&dialog))->addWidget(copy);
    QObject::connect(copy, &QPushButton::clicked, &dialog, [&dialog] {
        QMessageBox::information(&dialog, QStringLiteral("Копирано"), QStringLiteral("Детайлите са копирани."));
        dialog.accept();
    });
    ModalAnswerer boxes;
    boxes.push_dialog([copy](QWidget *) { copy->click(); });

    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(boxes.dialogs(), QStringList{QStringLiteral("Грешка при връзка")});
    QCOMPARE(boxes.seen(), (QList<SeenBox>{{QMessageBox::Information, "Копирано",
                                             "Детайлите са копирани."}}));
}

QTEST_MAIN(TestModalAnswerer)
#include "tst_modal_answerer.moc"
