// Field splitting and integer reading of the tuned local-work-size file.
#include "gpu/shared/tuned_work_sizes.h"

#include <cstdint>
#include <sstream>

namespace QoC {
namespace {

// More sizes than OpenCL has dimensions make a line invalid; reading stops once that is certain.
constexpr size_t kMaxTunedSizes = 3;

}  // namespace

std::vector<std::string> SplitTunedLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

std::vector<int> ReadTunedSizes(const std::string& field)
{
    std::vector<int> sizes;
    std::istringstream in(field);
    for (int32_t value = 0; sizes.size() <= kMaxTunedSizes && (in >> value);) {
        sizes.push_back(value);
    }
    return sizes;
}

}  // namespace QoC
