// IFS_Ifs: locating the property value that a face or a corner position selects.
#include "ifs/IFS_Ifs.h"

namespace {

// Start of the d floats of the item that i selects through `index`, or nullptr.
template <typename Float>
Float* valueAt(Float* values, int valueFloats, const std::vector<int>& index, int i, int d) {
    if (!index.empty()) {
        if (i < 0 || i >= static_cast<int>(index.size()))
            return nullptr;
        i = index[i];
    }
    if (i < 0 || i >= valueFloats / d)
        return nullptr;
    return values + static_cast<size_t>(i) * d;
}

} // namespace

const float* IFS_Ifs::normalAt(int i) const {
    return valueAt(normal.data(), static_cast<int>(normal.size()), normalIndex, i, 3);
}

float* IFS_Ifs::normalAt(int i) {
    return valueAt(normal.data(), static_cast<int>(normal.size()), normalIndex, i, 3);
}

const float* IFS_Ifs::colorAt(int i) const {
    return valueAt(color.data(), static_cast<int>(color.size()), colorIndex, i, 3);
}

float* IFS_Ifs::colorAt(int i) {
    return valueAt(color.data(), static_cast<int>(color.size()), colorIndex, i, 3);
}

const float* IFS_Ifs::texCoordAt(int i) const {
    return valueAt(texCoord.data(), static_cast<int>(texCoord.size()), texCoordIndex, i, 2);
}

float* IFS_Ifs::texCoordAt(int i) {
    return valueAt(texCoord.data(), static_cast<int>(texCoord.size()), texCoordIndex, i, 2);
}

bool IFS_Ifs::hasPerCornerProperty() const {
    return getNormalBinding() == PER_CORNER || getColorBinding() == PER_CORNER ||
           getTexCoordBinding() == PER_CORNER;
}
