/*
 * Keeps a recent-files list and mirrors it as actions in the menu that holds an anchor action.
 * Add, Remove, Clear, LoadFromIni and SetMenuItem change the list or the anchor and then call
 * rebuild. rebuild drops the actions it inserted before and inserts a separator plus one action
 * per entry right after the anchor. Choosing an entry emits Click with its file name.
 */
#include "shell/MRUFiles.h"

#include <QAction>
#include <QMenu>

TMRUFiles::TMRUFiles(QObject* parent) : QObject(parent) {}

void TMRUFiles::SetMenuItem(QAction* anchor)
{
    m_anchor = anchor;
    rebuild();
}

QMenu* TMRUFiles::menu() const
{
    // Without an anchor, or with an anchor in no menu, rebuild only removes the old entries.
    if (!m_anchor)
        return nullptr;
    for (QObject* o : m_anchor->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o))
            return m;
    return nullptr;
}

bool TMRUFiles::Add(const QString& fileName)
{
    if (!m_list.Add(fileName))
        return false;
    rebuild();
    return true;
}

bool TMRUFiles::Remove(const QString& fileName)
{
    if (!m_list.Remove(fileName))
        return false;
    rebuild();
    return true;
}

void TMRUFiles::Clear()
{
    m_list.Clear();
    rebuild();
}

void TMRUFiles::LoadFromIni(const QString& iniFileName, const QString& section)
{
    m_list.LoadFromIni(iniFileName, section);
    rebuild();
}

void TMRUFiles::SaveToIni(const QString& iniFileName, const QString& section) const
{
    // Saving leaves the list unchanged, so nothing is rebuilt.
    m_list.SaveToIni(iniFileName, section);
}

void TMRUFiles::rebuild()
{
    QMenu* m = menu();
    // The rebuild may run from the triggered() of one of these very items (choosing an entry opens
    // the file, which adds it again), so they leave the menu now and are deleted later.
    for (const QPointer<QAction>& a : std::as_const(m_inserted)) {
        if (!a)
            continue;
        if (m)
            m->removeAction(a);
        a->deleteLater();
    }
    m_inserted.clear();
    if (!m || m_list.Items().isEmpty())
        return;

    const QList<QAction*> actions = m->actions();
    // With [Open, anchor, Exit] the entries go before Exit. A last anchor gives nullptr, which
    // appends at the end.
    QAction* before = actions.value(actions.indexOf(m_anchor.data()) + 1, nullptr);
    auto insert = [&](QAction* a) {
        m->insertAction(before, a);
        m_inserted.append(a);
    };
    auto* separator = new QAction(m);
    separator->setSeparator(true);
    insert(separator);
    const QStringList& items = m_list.Items();
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QAction(TMRUList::Caption(i, items[i], Numbered, FullPath), m);
        // The slot captures the index and reads the list when clicked. An index past the current
        // list gives an empty name, so nothing is emitted.
        connect(item, &QAction::triggered, this, [this, i] {
            const QString fileName = m_list.Items().value(i);
            if (!fileName.isEmpty())
                emit Click(fileName);
        });
        insert(item);
    }
}
