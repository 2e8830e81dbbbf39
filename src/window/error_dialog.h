#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Shows a classified connection failure and offers to try again.
class ErrorDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int OK = 1;
    static constexpr int RETRY = 2;

    explicit ErrorDialog(QWidget *parent, const QString &title = tr("Грешка"),
                         const QString &text = QString(), const QString &details = QString());

    // RETRY when "Повтори" closed the dialog, OK in every other case. Replaces
    // QDialog's accept/reject result, which this dialog does not use.
    int result() const { return _res; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    QLabel *message_label = nullptr;
    QPlainTextEdit *details = nullptr;
    QPushButton *copy_btn = nullptr;
    QPushButton *retry_btn = nullptr;
    QPushButton *ok_btn = nullptr;
    int _res = OK;

private:
    void toggle_details();
    void copy_details();
};
