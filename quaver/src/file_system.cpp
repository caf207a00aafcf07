#include "file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace quaver {

namespace {

class StdioStream : public Stream {
public:
    explicit StdioStream(FILE* f) : f_(f) {}
    ~StdioStream() override { close(); }

    bool seek(int64_t offset) override { return fseeko(f_, offset, SEEK_SET) == 0; }
    bool seekEnd() override { return fseeko(f_, 0, SEEK_END) == 0; }
    int64_t tell() override { return ftello(f_); }
    size_t read(uint8_t* dst, size_t n) override { return fread(dst, 1, n, f_); }
    size_t write(const uint8_t* src, size_t n) override { return fwrite(src, 1, n, f_); }
    bool close() override {
        if (!f_)
            return true;
        const bool ok = fclose(f_) == 0;
        f_ = nullptr;
        return ok;
    }

private:
    FILE* f_;
};

// A stream that keeps its own position: reads and writes go to the file at an offset.
class PositionedStream : public Stream {
public:
    bool seek(int64_t offset) override {
        if (offset < 0)
            return false;
        pos_ = offset;
        return true;
    }
    int64_t tell() override { return pos_; }

protected:
    int64_t pos_ = 0;
};

// Input is read in small pieces from as many places of the file as there are tracks in a
// merge group, each place moving forward. Reads are positioned, and small ones go through a
// cache of blocks in which a place that moves on to the next block takes over the slot of the
// block it leaves: the cache holds about one block per track, whatever their number and
// layout, and one system call serves many fills of the same track.
class PositionedReader : public PositionedStream {
public:
    explicit PositionedReader(int fd) : fd_(fd) {}
    ~PositionedReader() override { close(); }

    bool seekEnd() override {
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return false;
        pos_ = st.st_size;
        return true;
    }
    size_t read(uint8_t* dst, size_t n) override {
        if (n > kBlock / 2 || !allocate())
            return readDirect(dst, n);
        size_t done = 0;
        while (done < n) {
            const int64_t block = pos_ / kBlock;
            const int slot = slotOf(block);
            const size_t at = size_t(pos_ - block * kBlock);
            if (at >= len_[slot])
                break;
            const size_t k = std::min<size_t>(n - done, len_[slot] - at);
            std::memcpy(dst + done, data_.get() + slot * kBlock + at, k);
            done += k;
            pos_ += int64_t(k);
        }
        return done;
    }
    size_t write(const uint8_t*, size_t) override { return 0; }
    bool close() override {
        if (fd_ < 0)
            return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    static constexpr int64_t kBlock = 2048;
    // Slots for more tracks than a default buffer merges at once; memory is touched only
    // as slots are taken.
    static constexpr int kSlots = 1024;
    static constexpr int kTableBits = 12;
    static constexpr size_t kTable = size_t(1) << kTableBits;

    bool allocate() {
        if (!data_) {
            data_.reset(new (std::nothrow) uint8_t[kSlots * kBlock]);
            std::fill(std::begin(table_), std::end(table_), -1);
        }
        return data_ != nullptr;
    }

    int slotOf(int64_t block) {
        if (const int hit = find(block); hit >= 0) {
            used_[hit] = true;
            return hit;
        }
        // A track that moves on to the next block leaves its slot to it.
        int slot = find(block - 1);
        if (slot < 0 && taken_ < kSlots) {
            slot = taken_++;
        } else {
            if (slot < 0) {
                // A second chance for slots read from since the hand last passed them.
                while (used_[hand_]) {
                    used_[hand_] = false;
                    hand_ = (hand_ + 1) % kSlots;
                }
                slot = hand_;
                hand_ = (hand_ + 1) % kSlots;
            }
            erase(slot);
        }
        const int64_t at = pos_;
        pos_ = block * kBlock;
        len_[slot] = uint16_t(readDirect(data_.get() + slot * kBlock, kBlock));
        pos_ = at;
        block_[slot] = block;
        used_[slot] = true;
        insert(slot);
        return slot;
    }

    // The table of cached blocks: open addressing with linear probing, at most a quarter full.
    static size_t home(int64_t block) {
        return size_t(uint64_t(block) * 0x9E3779B97F4A7C15ull >> (64 - kTableBits));
    }
    static size_t next(size_t i) { return (i + 1) % kTable; }

    int find(int64_t block) const {
        for (size_t i = home(block);; i = next(i))
            if (table_[i] < 0 || block_[table_[i]] == block)
                return table_[i];
    }

    void insert(int slot) {
        size_t i = home(block_[slot]);
        while (table_[i] >= 0)
            i = next(i);
        table_[i] = int16_t(slot);
    }

    void erase(int slot) {
        size_t hole = home(block_[slot]);
        while (table_[hole] != slot)
            hole = next(hole);
        // Entries behind the hole whose probe passes it move up into it.
        for (size_t j = next(hole); table_[j] >= 0; j = next(j)) {
            const size_t probe = (j - home(block_[table_[j]])) % kTable;
            if (probe >= (j - hole) % kTable) {
                table_[hole] = table_[j];
                hole = j;
            }
        }
        table_[hole] = -1;
    }

    size_t readDirect(uint8_t* dst, size_t n) {
        size_t done = 0;
        while (done < n) {
            const ssize_t r = pread(fd_, dst + done, n - done, off_t(pos_));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            done += size_t(r);
            pos_ += r;
        }
        return done;
    }

    int fd_;
    std::unique_ptr<uint8_t[]> data_;
    int64_t block_[kSlots];
    uint16_t len_[kSlots];
    bool used_[kSlots];
    int16_t table_[kTable];
    int taken_ = 0;
    int hand_ = 0;
};

// Output overwrites the old file in place and cuts it to its length when closed: a
// truncating open of a file with data costs milliseconds on ext4 (its blocks are freed, and
// the new data is flushed at close), more than the whole conversion of a small file. Bytes
// passed over by a seek read as zeros, as they would after a truncate.
class OverwritingWriter : public PositionedStream {
public:
    OverwritingWriter(int fd, int64_t oldSize)
        : fd_(fd), oldSize_(oldSize), buf_(new uint8_t[kBuffer]) {}
    ~OverwritingWriter() override { close(); }

    bool seekEnd() override {
        pos_ = size_;
        return true;
    }
    size_t read(uint8_t*, size_t) override { return 0; }
    size_t write(const uint8_t* src, size_t n) override {
        static const uint8_t kZeros[256] = {};
        const int64_t at = pos_;
        for (pos_ = std::min(pos_, size_); pos_ < at;)
            if (!put(kZeros, size_t(std::min<int64_t>(at - pos_, sizeof kZeros))))
                return 0;
        return put(src, n) ? n : 0;
    }
    bool close() override {
        if (fd_ < 0)
            return true;
        bool ok = flush();
        if (oldSize_ > size_ && ftruncate(fd_, off_t(size_)) != 0)
            ok = false;
        if (::close(fd_) != 0)
            ok = false;
        fd_ = -1;
        return ok;
    }

private:
    static constexpr size_t kBuffer = 65536;

    bool put(const uint8_t* src, size_t n) {
        if (pos_ != bufAt_ + int64_t(bufLen_) || bufLen_ + n > kBuffer) {
            if (!flush())
                return false;
            bufAt_ = pos_;
        }
        if (n > kBuffer) {
            if (!writeAt(src, n, pos_))
                return false;
            bufAt_ = pos_ + int64_t(n);
        } else {
            std::memcpy(buf_.get() + bufLen_, src, n);
            bufLen_ += n;
        }
        pos_ += int64_t(n);
        size_ = std::max(size_, pos_);
        return true;
    }

    bool flush() {
        const bool ok = writeAt(buf_.get(), bufLen_, bufAt_);
        bufAt_ += int64_t(bufLen_);
        bufLen_ = 0;
        return ok;
    }

    bool writeAt(const uint8_t* src, size_t n, int64_t at) {
        while (n > 0) {
            const ssize_t w = pwrite(fd_, src, n, off_t(at));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            src += w;
            n -= size_t(w);
            at += w;
        }
        return true;
    }

    int fd_;
    int64_t oldSize_;
    int64_t size_ = 0;
    std::unique_ptr<uint8_t[]> buf_;
    int64_t bufAt_ = 0;
    size_t bufLen_ = 0;
};

class StdioFileSystem : public FileSystem {
public:
    std::unique_ptr<Stream> openRead(const char* name) override {
        const int fd = open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st;
        haveInput_ = fstat(fd, &st) == 0;
        input_ = st;
        return std::make_unique<PositionedReader>(fd);
    }
    std::unique_ptr<Stream> create(const char* name) override {
        const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return nullptr;
        struct stat st;
        const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        const bool isInput = haveInput_ && st.st_dev == input_.st_dev && st.st_ino == input_.st_ino;
        if (regular && !isInput)
            return std::make_unique<OverwritingWriter>(fd, st.st_size);
        // Devices and pipes, and the input itself, as a truncating open leaves them.
        FILE* f = regular && ftruncate(fd, 0) != 0 ? nullptr : fdopen(fd, "wb");
        if (!f) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<StdioStream>(f);
    }
    bool exists(const char* name) override {
        struct stat st;
        return lstat(name, &st) == 0;
    }
    bool remove(const char* name) override { return std::remove(name) == 0; }
    bool rename(const char* from, const char* to) override { return std::rename(from, to) == 0; }

private:
    bool haveInput_ = false;
    struct stat input_ = {};
};

class MemoryStream : public Stream {
public:
    MemoryStream(std::shared_ptr<MemoryFileSystem::Bytes> bytes, MemoryFileSystem& fs, bool input)
        : bytes_(std::move(bytes)), fs_(fs), input_(input) {}

    bool seek(int64_t offset) override {
        if (input_ && offset % 2 != 0)
            ++fs_.oddInputSeeks;
        return moveTo(offset);
    }
    bool seekEnd() override { return moveTo(int64_t(bytes_->size())); }
    int64_t tell() override { return pos_; }
    size_t read(uint8_t* dst, size_t n) override {
        const int64_t size = int64_t(bytes_->size());
        if (pos_ >= size)
            return 0;
        n = size_t(std::min<int64_t>(int64_t(n), size - pos_));
        std::memcpy(dst, bytes_->data() + pos_, n);
        pos_ += int64_t(n);
        return n;
    }
    size_t write(const uint8_t* src, size_t n) override {
        if (fs_.writes++ == fs_.shortWriteAt && n > 0)
            --n;
        if (bytes_->size() < size_t(pos_) + n)
            bytes_->resize(size_t(pos_) + n);
        std::memcpy(bytes_->data() + pos_, src, n);
        pos_ += int64_t(n);
        return n;
    }
    bool close() override { return true; }

private:
    bool moveTo(int64_t offset) {
        if (fs_.seeks++ == fs_.failSeekAt || offset < 0)
            return false;
        pos_ = offset;
        return true;
    }

    std::shared_ptr<MemoryFileSystem::Bytes> bytes_;
    MemoryFileSystem& fs_;
    bool input_;
    int64_t pos_ = 0;
};

} // namespace

FileSystem& stdioFileSystem() {
    static StdioFileSystem fs;
    return fs;
}

void MemoryFileSystem::put(const std::string& name, Bytes bytes) {
    files_[name] = std::make_shared<Bytes>(std::move(bytes));
}

const MemoryFileSystem::Bytes* MemoryFileSystem::get(const std::string& name) const {
    const auto it = files_.find(name);
    return it == files_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Stream> MemoryFileSystem::openRead(const char* name) {
    const auto it = files_.find(name);
    if (it == files_.end())
        return nullptr;
    return std::make_unique<MemoryStream>(it->second, *this, true);
}

std::unique_ptr<Stream> MemoryFileSystem::create(const char* name) {
    auto bytes = std::make_shared<Bytes>();
    files_[name] = bytes;
    return std::make_unique<MemoryStream>(bytes, *this, false);
}

bool MemoryFileSystem::exists(const char* name) {
    return files_.count(name) != 0;
}

bool MemoryFileSystem::remove(const char* name) {
    if (failRemove || failRemoveOf == name)
        return false;
    return files_.erase(name) != 0;
}

bool MemoryFileSystem::rename(const char* from, const char* to) {
    const auto it = files_.find(from);
    if (it == files_.end())
        return false;
    auto bytes = it->second;
    files_.erase(it);
    files_[to] = std::move(bytes);
    return true;
}

} // namespace quaver
