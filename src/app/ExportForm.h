#pragma once

#include <QWidget>

class Context;

// The export window: picks the templates of one matter type and writes them
// as a template package.
class TfrmExport : public QWidget {
    Q_OBJECT

public:
    explicit TfrmExport(Context &ctx, QWidget *parent = nullptr);

    // Opens the window from the main window's menu, every tick cleared.
    void Open();

private:
    Context &m_ctx;
};
