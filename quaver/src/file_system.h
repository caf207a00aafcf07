// File access of the converter. The converter only ever sees these two interfaces, so
// that tests and the fuzz target can run whole conversions on files held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quaver {

class Stream {
public:
    virtual ~Stream() = default;
    virtual bool seek(int64_t offset) = 0; // from the start
    virtual bool seekEnd() = 0;
    virtual int64_t tell() = 0;
    virtual size_t read(uint8_t* dst, size_t n) = 0;
    virtual size_t write(const uint8_t* src, size_t n) = 0;
    virtual bool close() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<Stream> openRead(const char* name) = 0;
    virtual std::unique_ptr<Stream> create(const char* name) = 0; // truncates
    virtual bool exists(const char* name) = 0;
    virtual bool remove(const char* name) = 0;
    virtual bool rename(const char* from, const char* to) = 0; // replaces `to`
};

// The real files, relative to the process's working folder.
FileSystem& stdioFileSystem();

// Files as byte vectors. Faults are switched on by operation count so that the failure
// paths of the converter can be reached in tests.
class MemoryFileSystem : public FileSystem {
public:
    using Bytes = std::vector<uint8_t>;

    void put(const std::string& name, Bytes bytes);
    const Bytes* get(const std::string& name) const; // nullptr when missing
    size_t count() const { return files_.size(); }

    int failSeekAt = -1;   // the n-th seek (counted from 0) fails
    int shortWriteAt = -1; // the n-th write transfers one byte less
    bool failRemove = false;
    std::string failRemoveOf; // removing this one file fails
    int seeks = 0;
    int writes = 0;
    int oddInputSeeks = 0; // the converter positions its input at even offsets only

    std::unique_ptr<Stream> openRead(const char* name) override;
    std::unique_ptr<Stream> create(const char* name) override;
    bool exists(const char* name) override;
    bool remove(const char* name) override;
    bool rename(const char* from, const char* to) override;

private:
    std::map<std::string, std::shared_ptr<Bytes>> files_;
};

} // namespace quaver
