#pragma once
// One shared copy of each text that repeats: a large schema's types, key and null marks, defaults
// and common column names come back hundreds of thousands of times, and holding them once keeps
// a run's memory flat. Looking texts up must cost far less than the copy it saves, so the pool
// hashes with the standard library's byte hash rather than QHash's seeded one.
#include <QString>
#include <string_view>
#include <unordered_set>

class TStringPool {
public:
    // `text` itself the first time, the shared copy afterwards.
    QString Once(const QString& text)
    {
        if (text.isNull())
            return text;
        return *m_texts.insert(text).first;
    }

private:
    struct Hash {
        size_t operator()(const QString& s) const noexcept
        {
            return std::hash<std::u16string_view>{}(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                                                          size_t(s.size())));
        }
    };
    std::unordered_set<QString, Hash> m_texts;
};
