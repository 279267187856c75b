// The OBJ reader on arbitrary text: no crash, no undefined behaviour, and
// the mesh it gives is always drawable.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/ObjMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(size + 1, '\0');
    if (size > 0) std::memcpy(text.data(), data, size);
    ObjMeshData mesh;
    parseObjText(text.data(), mesh);

    const int32_t vertices = mesh.positions.count();
    if (mesh.normals.count() != vertices) std::abort();
    if (mesh.bufferCount == 4 ? mesh.texcoords.count() != vertices : mesh.texcoords.count() != 0) std::abort();
    if (mesh.indices.count() != mesh.triangleCount * 3) std::abort();
    for (uint32_t index : mesh.indices)
        if (index >= static_cast<uint32_t>(vertices)) std::abort();
    for (const MeshVec3& p : mesh.positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
    return 0;
}
