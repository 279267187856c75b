/*
 * Expands a hand-kept list of uniform locations and parameter numbers into flat upload tables at
 * compile time, then at run time sends a program the parameter values that changed. The catalogue
 * turns each parameter number into a float offset and a width, and per-program counts cut the list
 * into consecutive ranges. At the first upload after a new reflection, the records whose locations
 * are active are picked out for each build; later uploads walk that short list and compare against
 * a copy of what the build last received. The caller must have the matching GL program current,
 * since the copy is updated together with the GL call.
 */
#include "gpu/BindingTable.h"

#include <cstring>

#include "common/GlApi.h"
#include "gpu/Programs.h"
#include "content/ParamCatalogue.h"
#include "timeline/Timeline.h"

namespace {

// The binding table as (location, parameter) pairs, grouped by program in
// program order; the parameter's offset and component count come from the
// catalogue.
struct LocationParam {
    // The GL uniform location, sparse and chosen by the shader, so it cannot serve as an array
    // index.
    int32_t location;
    // Index into paramCatalogue, not a float offset; buildTables turns it into one.
    int32_t param;
};

// The order must follow the program numbers, because a record's owner is known only from its
// position and countsByProgram. The size is fixed: a row too many does not compile, and a missing
// one leaves a zero-filled record at the end. Adding a row therefore means changing
// UniformBindingCount, the program's count below and the component tallies in the assertion.
constexpr LocationParam locationParams[UniformBindingCount] = {
    // 0
    {1, 8}, {2, 9}, {3, 10}, {5, 264}, {10, 11}, {809, 12}, {810, 13}, {811, 14}, {812, 15}, {999, 18},
    {301, 166}, {302, 167}, {800, 16}, {801, 17}, {303, 168}, {304, 171}, {305, 172},
    // 1
    {999, 18},
    // 2
    {1, 19}, {999, 18},
    // 3
    {10, 20}, {999, 18},
    // 4
    {10, 20}, {999, 18},
    // 5
    {10, 20}, {999, 18},
    // 6
    {3, 19}, {999, 18},
    // 7
    {999, 18},
    // 8
    {999, 18},
    // 9
    {999, 18},
    // 10
    {999, 18},
    // 11
    {999, 18},
    // 12
    {999, 18},
    // 13
    {999, 18},
    // 14
    {809, 23}, {999, 18},
    // 15
    {999, 18}, {1, 8}, {2, 9}, {3, 10}, {4, 11}, {100, 24}, {101, 25}, {102, 26}, {103, 27}, {104, 28},
    {800, 29}, {801, 30}, {802, 31}, {803, 32}, {804, 33}, {805, 34}, {807, 35}, {808, 36}, {809, 23},
    {810, 37}, {815, 38}, {816, 39}, {817, 40}, {818, 41}, {819, 42}, {820, 43}, {821, 44}, {822, 45},
    {826, 46}, {829, 47}, {830, 48}, {831, 49}, {832, 50}, {833, 51}, {930, 52}, {931, 53}, {932, 54},
    {933, 55}, {934, 56}, {935, 57}, {936, 58}, {937, 59}, {990, 60}, {991, 61}, {992, 162}, {993, 163},
    {994, 165}, {995, 164},
    // 16
    {9, 12}, {10, 13}, {11, 14}, {12, 62},
    // 17
    {9, 12}, {10, 13}, {11, 14}, {12, 62},
    // 18
    {999, 18},
    // 19
    {800, 63}, {801, 64}, {802, 65}, {999, 18},
    // 20: none
    // 21
    {1, 8}, {2, 9}, {3, 10}, {4, 11}, {100, 24}, {101, 25}, {102, 26}, {103, 27}, {104, 28}, {823, 68},
    {825, 69}, {826, 46}, {827, 70},
    // 22: none
    // 23: none
    // 24
    {999, 18},
    // 25: none
    // 26: none
    // 27: none
    // 28: none
    // 29
    {816, 39}, {817, 40}, {818, 41}, {819, 180}, {820, 181}, {999, 18}, {200, 182}, {201, 183}, {202, 184},
    {203, 185}, {204, 186}, {205, 187}, {206, 188}, {207, 189}, {208, 190}, {209, 191}, {210, 192}, {211, 193},
    {212, 194}, {213, 195}, {220, 196}, {222, 197}, {223, 198}, {224, 199}, {225, 200}, {226, 201}, {227, 202},
    {228, 203}, {229, 204}, {230, 205}, {231, 206}, {232, 207}, {233, 208}, {234, 209}, {238, 222}, {500, 210},
    {501, 211}, {502, 212}, {503, 213}, {504, 214}, {235, 215}, {236, 216}, {237, 217},
    // 30
    {999, 18}, {1, 8}, {2, 9}, {3, 10}, {4, 11}, {51, 22}, {678, 71}, {679, 72}, {680, 73}, {681, 74},
    {682, 75}, {683, 76}, {684, 77},
    // 31: none
    // 32
    {1, 8}, {2, 9}, {3, 10}, {5, 248}, {6, 249}, {7, 250}, {9, 251}, {11, 252}, {20, 61}, {100, 253},
    {101, 254}, {102, 255}, {103, 256}, {104, 257}, {105, 258}, {106, 259}, {999, 18},
    // 33
    {1, 8}, {2, 9}, {3, 10}, {5, 224}, {6, 225}, {7, 226}, {9, 227}, {11, 228}, {20, 61}, {12, 264},
    {100, 229}, {101, 230}, {102, 231}, {103, 232}, {104, 233}, {105, 234}, {107, 260}, {106, 235}, {108, 262},
    {109, 263}, {999, 18},
    // 34
    {1, 8}, {2, 9}, {3, 10}, {5, 152}, {6, 153}, {7, 154}, {9, 155}, {11, 156}, {999, 18}, {20, 61},
    {12, 264}, {100, 130}, {101, 147}, {102, 148}, {103, 149}, {104, 150}, {105, 151}, {106, 157}, {107, 274},
    {108, 275},
    // 35
    {1, 8}, {2, 9}, {3, 10}, {5, 236}, {6, 237}, {7, 238}, {9, 239}, {11, 240}, {20, 61}, {100, 241},
    {101, 242}, {102, 243}, {103, 244}, {104, 245}, {105, 246}, {106, 247}, {107, 267}, {108, 268}, {109, 269},
    {999, 18},
    // 36
    {1, 8}, {301, 166}, {999, 18}, {520, 158}, {521, 159}, {522, 160}, {530, 178}, {531, 179}, {2, 9},
    {550, 22}, {333, 270}, {334, 271}, {335, 272},
    // 37
    {1, 8}, {301, 166}, {999, 18}, {520, 158}, {521, 159}, {522, 160}, {530, 178}, {531, 179}, {2, 9},
    {550, 22}, {5, 152}, {6, 153}, {7, 154}, {8, 169}, {9, 168}, {10, 170}, {11, 156}, {12, 221}, {13, 261},
    // 38
    {999, 18}, {50, 78}, {51, 79}, {53, 80}, {400, 81}, {401, 82}, {402, 83}, {403, 84}, {404, 85}, {405, 86},
    {406, 87}, {407, 88}, {408, 89}, {409, 90}, {410, 24}, {411, 25}, {412, 26}, {413, 27}, {414, 28},
    {415, 91}, {500, 144}, {501, 145}, {502, 146}, {503, 161}, {504, 218}, {505, 219}, {506, 220}, {1, 8},
    {2, 9}, {3, 10}, {4, 11}, {5, 264}, {10, 60}, {11, 22}, {12, 92}, {13, 93}, {14, 94}, {15, 95}, {16, 96},
    {18, 97}, {19, 98}, {20, 99}, {21, 100}, {22, 101}, {23, 102}, {24, 61}, {25, 103}, {26, 104}, {27, 105},
    {29, 106}, {30, 107}, {32, 108}, {34, 109}, {35, 110}, {36, 111}, {38, 112}, {39, 127}, {41, 223},
    {1010, 113}, {1011, 114}, {1012, 115}, {40, 129},
    // 39
    {999, 18}, {600, 132}, {601, 133}, {602, 134}, {603, 135}, {620, 136}, {621, 137}, {622, 138}, {623, 139},
    {624, 140}, {610, 141}, {611, 142}, {612, 143}, {613, 265}, {614, 266},
    {1, 8}, {2, 9}, {3, 10}, {41, 223}, {42, 270},
    {43, 273}, {40, 129}, {50, 78}, {51, 79}, {53, 80}, {400, 81}, {401, 82}, {402, 83}, {403, 84}, {404, 85},
    {405, 86}, {406, 87}, {407, 88}, {408, 89}, {409, 90}, {410, 24}, {411, 25}, {412, 26}, {413, 27},
    {414, 28}, {415, 91}, {500, 144}, {501, 145}, {502, 146}, {503, 161}, {504, 218}, {505, 219}, {506, 220},
    {4, 11}, {5, 264}, {10, 60}, {11, 22}, {12, 92}, {13, 93}, {14, 94}, {15, 95}, {16, 96}, {18, 97},
    {19, 98}, {20, 99}, {21, 100}, {22, 101}, {23, 102}, {24, 61}, {25, 103}, {26, 104}, {27, 105}, {29, 106},
    {30, 107}, {32, 108}, {34, 109}, {35, 110}, {36, 111}, {38, 112}, {39, 127}, {1010, 113}, {1011, 114},
    {1012, 115}, {555, 152}, {556, 153}, {557, 154}, {560, 116}, {561, 156},
    // 40
    {999, 18}, {300, 173}, {301, 174}, {302, 175}, {303, 176}, {304, 177}, {1, 8}, {50, 78}, {51, 79},
    {53, 80}, {400, 81}, {401, 82}, {402, 83}, {403, 84}, {404, 85}, {405, 86}, {406, 87}, {407, 88},
    {408, 89}, {409, 90}, {410, 24}, {411, 25}, {412, 26}, {413, 27}, {414, 28}, {415, 91}, {500, 144},
    {501, 145}, {502, 146}, {503, 161}, {504, 218}, {505, 219}, {506, 220}, {2, 9}, {3, 10}, {4, 11}, {5, 264},
    {10, 60}, {11, 22}, {12, 92}, {13, 93}, {14, 94}, {15, 95}, {16, 96}, {18, 97}, {19, 98}, {20, 99},
    {21, 100}, {22, 101}, {23, 102}, {24, 61}, {25, 103}, {26, 104}, {27, 105}, {29, 106}, {30, 107},
    {32, 108}, {34, 109}, {35, 110}, {36, 111}, {38, 112}, {39, 127}, {41, 223}, {1010, 113}, {1011, 114},
    {1012, 115}, {40, 129}, {555, 152}, {556, 153}, {557, 154}, {560, 116}, {561, 156},
    // 41: none
    // 42
    {999, 18},
    // 43: none
    // 44: none
};

// Entry p is the number of rows listed for program p above, with 0 for a program that has none.
constexpr int32_t countsByProgram[ProgramBindingTables] = {17, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 2, 48, 4, 4, 1, 4, 0, 13, 0, 0, 1, 0, 0, 0, 0, 43, 13, 0, 17, 21, 20, 20, 13, 19, 62, 83, 72, 0, 1, 0, 0};

struct Tables {
    UniformBinding bindings[UniformBindingCount];
    int32_t start[ProgramBindingTables];
    int32_t count[ProgramBindingTables];
};

// Runs during constant evaluation, so an index outside one of these arrays stops the build instead
// of reading stray memory.
constexpr Tables buildTables() {
    Tables t{};
    int32_t offsets[ParamCount + 1] = {};
    // Running sum: a parameter starts where the one before it ends. The extra entry gives the last
    // parameter's end a place to be written.
    for (int32_t i = 0; i < ParamCount; ++i) offsets[i + 1] = offsets[i] + paramCatalogue[i].componentCount;
    for (int32_t i = 0; i < UniformBindingCount; ++i) {
        const LocationParam& r = locationParams[i];
        t.bindings[i] = {r.location, offsets[r.param], paramCatalogue[r.param].componentCount};
    }
    // The ranges are laid end to end: counts 17, 1, 2 give starts 0, 17, 18, and program 3 starts
    // at 20. An empty program gets the same start as the next one.
    int32_t start = 0;
    for (int32_t p = 0; p < ProgramBindingTables; ++p) {
        t.start[p] = start;
        t.count[p] = countsByProgram[p];
        start += countsByProgram[p];
    }
    return t;
}

constexpr Tables tables = buildTables();

// Counts the records of one width, for the assertion below.
constexpr int32_t countOf(int32_t components) {
    int32_t n = 0;
    for (const UniformBinding& b : tables.bindings) n += b.componentCount == components ? 1 : 0;
    return n;
}

// The last start plus the last count is the sum of all counts, so a row added without its count is
// caught. The sum does not show where the groups divide: moving a row to another program needs
// both counts changed.
static_assert(tables.start[ProgramBindingTables - 1] + tables.count[ProgramBindingTables - 1] == UniformBindingCount);
// The four tallies add up to 496, so no record has a width outside 1 to 4. A changed width in the
// catalogue also shows up here.
static_assert(countOf(1) == 320 && countOf(2) == 3 && countOf(3) == 140 && countOf(4) == 33);

}  // namespace

// These pointers are visible outside because the header declares them extern; a const at namespace
// scope would otherwise stay local to this source. They are constant-initialised, so they are
// valid before any start-up code runs.
const UniformBinding* const uniformBindings = tables.bindings;
const int32_t* const bindingStart = tables.start;
const int32_t* const bindingCount = tables.count;

namespace {

// Per program and build (a program built per pass has two), the indices of
// its live records, stored from the program's bindingStart on; and per
// record the value that build last received.
int32_t liveIndex[ProgramBuildCount][UniformBindingCount] = {};
int32_t liveCount[ProgramBuildCount][ProgramBindingTables] = {};
// Indexed by the record itself, unlike liveIndex, whose slots are packed. A record narrower than
// four floats uses the front ones.
float uploaded[ProgramBuildCount][UniformBindingCount][4] = {};
// False means the copy in uploaded says nothing yet and the next upload must write.
bool uploadedValid[ProgramBuildCount][UniformBindingCount] = {};
// Per program, the reflection its live records were chosen from.
uint32_t selectedStamp[ProgramBindingTables] = {};

// Chooses the records uploadParameters writes for the program, from its
// active uniform locations, and forgets what it last received.
void selectLiveBindings(int32_t programIndex) {
    const int32_t first = bindingStart[programIndex];
    const int32_t end = first + bindingCount[programIndex];
    // Both builds are chosen in one go because they share a single selectedStamp; a build left out
    // would keep its old choice unnoticed.
    for (int32_t b = 0; b < ProgramBuildCount; ++b) {
        int32_t n = 0;
        for (int32_t i = first; i < end; ++i) {
            uploadedValid[b][i] = false;
            // Live indices are packed from the program's own start, so they never run into the
            // next program's slots. Program 2 owns records 18 and 19; if only record 19 is active,
            // slot 18 holds 19 and the live count is 1.
            if (hasUniformIn(programIndex, b, uniformBindings[i].location)) liveIndex[b][first + n++] = i;
        }
        liveCount[b][programIndex] = n;
    }
    selectedStamp[programIndex] = reflectionStamp(programIndex);
}

}  // namespace

// Clearing the flags is enough: the old floats are not looked at until a new upload has
// overwritten them. The choice of live records stays.
void forgetUploadedParameters() {
    for (auto& build : uploadedValid)
        for (bool& valid : build) valid = false;
}

void uploadParameters(int32_t programIndex) {
    // Must come before liveCount and liveIndex are read, as it may rewrite both. While the two
    // stamps are equal the earlier choice stands.
    if (selectedStamp[programIndex] != reflectionStamp(programIndex)) selectLiveBindings(programIndex);
    const float* params = demoState().params.data();
    const int32_t first = bindingStart[programIndex];
    // Each build keeps uniform values of its own, so the comparison has to use the copy of the
    // build that is current.
    const int32_t b = currentBuild(programIndex);
    for (int32_t k = 0; k < liveCount[b][programIndex]; ++k) {
        const int32_t i = liveIndex[b][first + k];
        const UniformBinding& r = uniformBindings[i];
        // Keeps the copy within the four floats of an uploaded entry and lets the default case
        // below mean exactly four.
        if (r.componentCount < 1 || r.componentCount > 4) continue;
        const float* value = params + r.offset;
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(r.componentCount);
        // The flag is tested first because the copy starts as zeros, and a parameter of 0 would
        // otherwise pass as already sent. The comparison is by bits: -0.0 after 0.0 is sent again,
        // while an unchanged NaN is not.
        if (uploadedValid[b][i] && std::memcmp(uploaded[b][i], value, bytes) == 0) continue;
        // Recorded before the GL call on the assumption that the call reaches this build. With
        // another program current, the value would be taken as received and skipped from then on.
        std::memcpy(uploaded[b][i], value, bytes);
        uploadedValid[b][i] = true;
        // The 1 in each call is the number of array elements; the width lies in the function
        // chosen.
        switch (r.componentCount) {
            case 1: glUniform1fv(r.location, 1, value); break;
            case 2: glUniform2fv(r.location, 1, value); break;
            case 3: glUniform3fv(r.location, 1, value); break;
            default: glUniform4fv(r.location, 1, value); break;
        }
    }
}

// Searches the full static range, not the live records, so it also answers for a location the
// linked program lacks and needs no earlier upload. For program 2 and location 999 it passes
// record 18 and returns the offset from record 19.
int32_t boundParameterOffset(int32_t programIndex, int32_t location, int32_t* components) {
    const int32_t first = bindingStart[programIndex];
    for (int32_t i = first; i < first + bindingCount[programIndex]; ++i) {
        if (uniformBindings[i].location != location) continue;
        // Written on a match only; after -1 the caller's variable is as it was.
        if (components != nullptr) *components = uniformBindings[i].componentCount;
        return uniformBindings[i].offset;
    }
    return -1;
}
