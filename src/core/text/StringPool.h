#pragma once
// One shared copy of each text that repeats: a large schema's types, key and null marks, defaults
// and common column names come back hundreds of thousands of times, and holding them once keeps
// a run's memory flat. Looking texts up must cost far less than the copy it saves, so the pool
// hashes with the standard library's byte hash rather than QHash's seeded one.
#include <QByteArrayView>
#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>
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

    // The shared copy of the text whose UTF-8 bytes are `utf8`, made by `decode` only the first
    // time: a repeated text then costs neither its decoding nor a copy.
    template <typename Decode>
    QString OnceUtf8(QByteArrayView utf8, Decode decode)
    {
        const std::string_view key(utf8.data(), size_t(utf8.size()));
        if (const auto it = m_bytes.find(key); it != m_bytes.end())
            return it->second;
        return m_bytes.emplace(std::string(key), decode()).first->second;
    }

private:
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> m_bytes;
    struct Hash {
        size_t operator()(const QString& s) const noexcept
        {
            return std::hash<std::u16string_view>{}(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                                                          size_t(s.size())));
        }
    };
    std::unordered_set<QString, Hash> m_texts;
};
