// Output converters: write recovered pictures in the chosen output format.
#pragma once

#include <memory>
#include <span>

#include "image/cx_image.h"
#include "platform/text.h"
#include "run/run_context.h"

namespace zol {

// What a conversion came to.
enum class ConvertResult {
    written,      // the output was written (a picture without a bitmap is
                  // skipped, logged, and fails nothing)
    failed,       // an output file could not be created or encoded
    outOfMemory,  // failed because a picture's codec could not get memory
};

// Writes the pictures of one output as they come, one at a time, so that
// the pictures of a multi-frame file never have to be in memory together:
// the same files as ConvertAll with the same pictures. A writer destroyed
// before Finish (the run was cancelled or failed between two pictures)
// deletes the files it wrote, which ConvertAll would not have written yet.
class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    // Writes the next picture (numbered from 0); the image may be freed as
    // soon as this returns.
    virtual void Add(CxImage& image) = 0;
    // After the last picture: written or failed, what ConvertAll answers.
    virtual ConvertResult Finish() = 0;
};

// A converter belongs to one run: its log lines go to the run's log, and
// the image objects it creates for writing are given the run too.
class Converter {
public:
    explicit Converter(const RunContext& run) : run_(run) {}
    virtual ~Converter() = default;
    // Writes the pictures of one output.
    virtual ConvertResult ConvertAll(const WString& outputPath, uint32_t sourceFormat,
                                     std::span<CxImage* const> images) = 0;
    // Writes image as the one picture of the output: ConvertAll with it
    // alone.
    virtual ConvertResult ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage& image);
    // A writer of the pictures ConvertAll would write; several tells
    // whether there will be more than one (numbered outputs are named by
    // it).
    virtual std::unique_ptr<PictureWriter> Begin(const WString& outputPath, uint32_t sourceFormat, bool several) = 0;

protected:
    const RunContext& Run() const { return run_; }
    Logger& Log() const { return run_.log; }

private:
    const RunContext& run_;
};

// The result of a conversion that failed: outOfMemory when one of its
// pictures was marked out of memory by its codec, else failed.
ConvertResult FailureOf(std::span<CxImage* const> images);

// The converter for an output extension such as ".jpg" (case ignored);
// ".*" picks the converter of the source format. Null when none writes it.
// The converter keeps run, which must outlive it.
std::unique_ptr<Converter> CreateConverterForExtension(const RunContext& run, uint32_t sourceFormat,
                                                       const WString& extension);
std::unique_ptr<Converter> CreateConverterForFormat(const RunContext& run, uint32_t sourceFormat);

// The report's description of the output extension's format, or
// defaultText when the extension names none.
WString OutputDescription(const WString& extension, const WString& defaultText);

// outputPath's directory and stem with extension (no dot), numbered
// "stem_(index)" when count > 1. Empty when the name would not fit.
WString MakeOutputName(const WString& outputPath, int index, int count, const WString& extension);

}  // namespace zol
