#pragma once

#include <QLayout>
#include <QList>

namespace dialmera {

enum class TAlign { Top, Bottom, Client };

// Docks children to the top, the bottom or the rest of their parent, in the order they were added.
// Top controls stack downwards, bottom controls stack upwards with the first added highest, and the
// client control takes what is left. Hidden controls give their room to the client control.
// Children that are not docked keep their own places.
class TDockLayout : public QLayout {
public:
    explicit TDockLayout(QWidget* parent);
    ~TDockLayout() override;

    void Dock(QWidget* widget, TAlign align);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(Items.size()); }
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        TAlign align;
        int height; // designed height of a top or bottom control
    };
    QList<Entry> Items;
};

} // namespace dialmera
