#pragma once
// A key of a window's controls that acts when it is released, and only after its press was seen
// in the same control, so that the Enter which closes a message box does not start the command
// again in the control that gets the focus back.
#include <QObject>
#include <functional>

class TKeyReleaseWatch : public QObject {
public:
    // `wanted(control, key)` picks the keys; `released(control, key)` acts on them.
    TKeyReleaseWatch(QObject* parent, std::function<bool(QObject*, int)> wanted, std::function<void(QObject*, int)> released);
    void Watch(QObject* control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QObject*, int)> m_wanted;
    std::function<void(QObject*, int)> m_released;
    QObject* m_pressedIn = nullptr;
    int m_pressed = 0;
};

bool IsEnterKey(int key);
