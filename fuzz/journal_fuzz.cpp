// The journal "Data.data" and the checkpoint "Process", as any bytes. Promises: every reader sees the
// whole records, in order, and never the bytes of a trailing partial one; the commit moves a checkpoint
// of at least one record to the end of the journal exactly once (over a partial record, and not when the
// journal's last record is that checkpoint already) and removes it, and leaves both files as they were
// when "Process" is shorter than a record; a deletion keeps exactly the other whole records, in order.

#include "FuzzCommon.h"

#include "core/Interfase/Journal.h"
#include "core/Report/ReadOnlyFiles.h"

#include <QFileInfo>

using namespace dialmera;

namespace {
constexpr qsizetype Size = TConnectionRec::Size;

QByteArray Whole(const QByteArray& bytes) {
    return bytes.left(bytes.size() / Size * Size);
}

QByteArray Bytes(const TConnectionRec& r) {
    const auto b = r.Encode();
    return QByteArray(reinterpret_cast<const char*>(b.data()), Size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [journalBytes, checkpointBytes] = fuzz::Split(fuzz::Input(data, size));
    const QString journalName = QStringLiteral("Data.data");
    const QString checkpointName = QStringLiteral("Process");
    fuzz::Put(journalName, journalBytes);
    if (checkpointBytes.isEmpty())
        fuzz::Remove(checkpointName);
    else
        fuzz::Put(checkpointName, checkpointBytes);

    // The program's reader.
    {
        TJournal journal = OpenJournal();
        FUZZ_CHECK(journal.RecordCount() == journalBytes.size() / Size);
        QByteArray seen;
        for (const TConnectionRec& r : ReadAllRecords(journal))
            seen += Bytes(r);
        FUZZ_CHECK(seen == Whole(journalBytes), "the reader did not see the whole records");
        int i = 0;
        journal.Rewind();
        for (auto block = journal.NextBlock(); !block.empty(); block = journal.NextBlock())
            for (const TConnectionRec& r : block) {
                const auto expected = TConnectionRec::Decode(
                    reinterpret_cast<const std::uint8_t*>(journalBytes.constData() + Size * i++));
                FUZZ_CHECK(r.Encode() == expected.Encode(), "record %d read wrong", i);
            }
        FUZZ_CHECK(i == journalBytes.size() / Size);
    }
    // The command line's readers.
    {
        TJournalReader reader;
        FUZZ_CHECK(reader.RecordCount() == journalBytes.size() / Size);
        FUZZ_CHECK(reader.IgnoredBytes() == journalBytes.size() % Size);
        QByteArray seen;
        reader.ForEach([&](const TConnectionRec& r) { seen += Bytes(r); });
        // Decoding and encoding again keeps every bit, NaNs included.
        FUZZ_CHECK(seen == Whole(journalBytes), "the command line's reader did not see the whole records");
        const auto last = reader.LastRecordBytes();
        FUZZ_CHECK(last.has_value() == (journalBytes.size() >= Size));
        const auto checkpoint = ReadCheckpoint();
        FUZZ_CHECK(checkpoint.has_value() == (checkpointBytes.size() >= Size));
        if (checkpoint)
            FUZZ_CHECK(QByteArray(reinterpret_cast<const char*>(checkpoint->data()), Size) ==
                       checkpointBytes.left(Size));
    }
    FUZZ_CHECK(CheckpointPending() == (checkpointBytes.size() >= Size));

    // The commit.
    {
        TJournal journal = OpenJournal();
        CommitCheckpoint(journal);
    }
    const QByteArray afterCommit = fuzz::Get(journalName);
    if (checkpointBytes.size() < Size) {
        FUZZ_CHECK(afterCommit == journalBytes, "a commit without a checkpoint changed the journal");
        FUZZ_CHECK(fuzz::Get(checkpointName) == checkpointBytes);
    } else {
        const QByteArray record = checkpointBytes.left(Size);
        const QByteArray whole = Whole(journalBytes);
        const bool already = whole.size() >= Size && whole.right(Size) == record;
        FUZZ_CHECK(afterCommit == (already ? journalBytes : whole + record), "the commit wrote %s",
                   already ? "a record committed already" : "something else than the checkpoint at the end");
        FUZZ_CHECK(!QFileInfo::exists(fuzz::DataPath(checkpointName)), "\"Process\" stayed after the commit");
    }

    // A deletion: records whose first byte is odd go.
    RemoveFromJournal([](const TConnectionRec& r) { return r.Encode()[0] & 1; });
    QByteArray kept;
    const QByteArray committed = Whole(afterCommit);
    for (qsizetype at = 0; at < committed.size(); at += Size)
        if (!(committed[at] & 1))
            kept += committed.mid(at, Size);
    FUZZ_CHECK(fuzz::Get(journalName) == kept, "the deletion kept other records");
    FUZZ_CHECK(!QFileInfo::exists(fuzz::DataPath(QStringLiteral("DataCopy.data"))), "the scratch file stayed");
    return 0;
}
