#include "file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Input is read in small pieces from as many places of the file as there are tracks in a
// merge group. A buffered stream would refill its whole buffer at each change of place, so
// reads are positioned, and small ones go through a direct-mapped cache of short blocks:
// one system call serves the next fills of the same track.
class PositionedReader : public Stream {
public:
    explicit PositionedReader(int fd) : fd_(fd) { std::fill(std::begin(tag_), std::end(tag_), -1); }
    ~PositionedReader() override { close(); }

    bool seek(int64_t offset) override {
        if (offset < 0)
            return false;
        pos_ = offset;
        return true;
    }
    bool seekEnd() override {
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return false;
        pos_ = st.st_size;
        return true;
    }
    int64_t tell() override { return pos_; }
    size_t read(uint8_t* dst, size_t n) override {
        if (n > kBlock / 2)
            return readDirect(dst, n);
        size_t done = 0;
        while (done < n) {
            const int64_t block = pos_ / kBlock;
            const size_t slot = size_t(block % kSlots);
            if (tag_[slot] != block) {
                const int64_t at = pos_;
                pos_ = block * kBlock;
                len_[slot] = uint16_t(readDirect(data_[slot], kBlock));
                pos_ = at;
                tag_[slot] = block;
            }
            const size_t at = size_t(pos_ - block * kBlock);
            if (at >= len_[slot])
                break;
            const size_t k = std::min(n - done, len_[slot] - at);
            std::memcpy(dst + done, data_[slot] + at, k);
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
    static constexpr int64_t kBlock = 512;
    static constexpr int64_t kSlots = 1024;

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
    int64_t pos_ = 0;
    int64_t tag_[kSlots];
    uint16_t len_[kSlots] = {};
    uint8_t data_[kSlots][kBlock];
};

class StdioFileSystem : public FileSystem {
public:
    std::unique_ptr<Stream> openRead(const char* name) override {
        const int fd = open(name, O_RDONLY | O_CLOEXEC);
        return fd >= 0 ? std::make_unique<PositionedReader>(fd) : nullptr;
    }
    std::unique_ptr<Stream> create(const char* name) override {
        FILE* f = fopen(name, "wb");
        return f ? std::make_unique<StdioStream>(f) : nullptr;
    }
    bool exists(const char* name) override {
        struct stat st;
        return lstat(name, &st) == 0;
    }
    bool remove(const char* name) override { return std::remove(name) == 0; }
    bool rename(const char* from, const char* to) override { return std::rename(from, to) == 0; }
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
