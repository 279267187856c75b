#include "gpu/EnvProbes.h"

#include <string>
#include <vector>

#include "common/Display.h"
#include "common/GlApi.h"
#include "common/Progress.h"
#include "gpu/DrawBands.h"
#include "gpu/Programs.h"
#include "timeline/Effect.h"
#include "timeline/Timeline.h"

const ProbeRow probeTable[ProbeCount] = {
    {185.5f, {-8.06359f, 10.4576f, -2.00008f}},
    {388.75f, {-1.03422f, -0.915791f, -357.113f}},
    {104.5f, {16.578f, 6.56148f, 9.31829f}},
    {291.948f, {63.6725f, -20.8279f, 62.6203f}},
    {207.0f, {3.55879f, -2.18439f, 20.0821f}},
};

EnvProbe defaultProbe;
float probeQuality = 1.0f;
double probeFilterSeconds = 0.0;

namespace {

constexpr int32_t FilterProgram = 24;
// Parameters the capture overwrites with the face's camera.
constexpr int32_t CameraPositionParam = 8;
constexpr int32_t CameraForwardParam = 9;
constexpr int32_t CameraUpParam = 10;
constexpr int32_t CameraFovParam = 11;

void setParam(int32_t index, const float* values) {
    DemoState& s = demoState();
    const ParamDef& def = s.paramDefs[index];
    for (int32_t j = 0; j < def.componentCount && j < 3; ++j) s.params[def.offset + j] = values[j];
}

GLenum faceTarget(int32_t face) { return static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face); }

// A filter draw over a whole face can take minutes in software (and trip a
// hardware driver's watchdog): faces are drawn in pieces (DrawBands), the
// first of which holds at most this many filter samples; the later ones
// follow the time the first took.
constexpr double MaxSamplesPerDraw = 0.5e6;

// Samples the filter program takes per texel (its own rule).
double filterSamplesPerTexel(float roughness, float sampleScale, bool refilter) {
    if (refilter) return 200.0;
    const double count = 2000.0 * sampleScale * (roughness < 0.1001f ? 5.0 : 1.0);
    return count < 1.0 ? 1.0 : count;
}

// Work, in filter samples (see probeRenderWork). The constants are times
// measured with llvmpipe on 15 cores: a capture of six 512 faces about
// 0.9 s, as long as 1.2e8 samples of the filter; a usual loading step
// about 0.075 s.
constexpr double CaptureWork = 1.2e8;
constexpr double UsualStepWork = 1.0e7;
constexpr double UsualStepSeconds = 0.075;

double filterPassWork(float sampleScale, bool refilter) {
    double work = 0.0;
    for (int32_t level = 1; level < ProbeLevelCount; ++level) {
        const int32_t size = probeFaceSize(level);
        const float areaScale = 256.0f / static_cast<float>(size);
        const float scale = sampleScale * probeQuality * areaScale * areaScale;
        work += 6.0 * size * size * filterSamplesPerTexel(static_cast<float>(level) / 10.0f, scale, refilter);
    }
    return work;
}

// How far the probe in hand has come in renderProbes, for the bar.
double probeWorkDone = 0.0;
bool probeWorkShown = false;

void addProbeWork(double work) {
    if (!probeWorkShown) return;
    probeWorkDone += work;
    progressPartial(probeWorkDone / probeRenderWork());
}

// The texture every capture draws into (with its mip chain, which the
// filter reads), made at the first capture and kept until renderProbes is
// done: one texture for all captures, where a new one for each would live
// on in the driver beside the next until that one is drawn into.
GLuint captureTexture = 0;

// A probe's own view is kept when a level gets a new texture; any other
// texture it held is deleted.
bool isLevelView(const EnvProbe& p, GLuint name) {
    for (uint32_t view : p.levelViews)
        if (view != 0 && view == name) return true;
    return false;
}

void releaseLevelTexture(const EnvProbe& p, GLuint name) {
    if (!isLevelView(p, name) && name != captureTexture) glDeleteTextures(1, &name);
}

void setCubeSampling(GLenum target) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// The kept levels hold colour only, in 32 bits a texel: a 9-bit mantissa
// per channel under one shared exponent. The scenes read only the probes'
// colour, and at these precisions the lit pictures do not change beyond
// their grain, at half the memory of half floats. Such textures cannot be
// drawn into: capture and filtering draw into half-float textures of their
// own, and packProbe moves the result in through the processor.
constexpr GLenum KeptLevelFormat = GL_RGB9_E5;

// Level storage and one view per level, black.
void createLevelStorage(EnvProbe& p) {
    LevelPlace places[ProbeLevelCount];
    int32_t size[ProbeLevelCount], depth[ProbeLevelCount];
    placeLevels(p.faceSizes.data(), places, p.levelStorageCount, size, depth);
    glGenTextures(p.levelStorageCount, p.levelStorage);
    // The shading pass reads the storage itself (bindProbe): storage 0 one
    // whole mip level at a time, the arrays one cube at a time.
    glBindTexture(GL_TEXTURE_CUBE_MAP, p.levelStorage[0]);
    glTexStorage2D(GL_TEXTURE_CUBE_MAP, depth[0], KeptLevelFormat, size[0], size[0]);
    setCubeSampling(GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    for (int32_t s = 1; s < p.levelStorageCount; ++s) {
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, p.levelStorage[s]);
        glTexStorage3D(GL_TEXTURE_CUBE_MAP_ARRAY, 1, KeptLevelFormat, size[s], size[s], 6 * depth[s]);
        setCubeSampling(GL_TEXTURE_CUBE_MAP_ARRAY);
        glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, 0);
    glGenTextures(ProbeLevelCount, p.levelViews);
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        const LevelPlace& at = places[level];
        glTextureView(p.levelViews[level], GL_TEXTURE_CUBE_MAP, p.levelStorage[at.storage], KeptLevelFormat,
                      static_cast<GLuint>(at.mip), 1, static_cast<GLuint>(6 * at.cube), 6);
        glBindTexture(GL_TEXTURE_CUBE_MAP, p.levelViews[level]);
        setCubeSampling(GL_TEXTURE_CUBE_MAP);
        p.cubeTextures[level] = p.levelViews[level];
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// A framebuffer keeps the texture last attached to it alive, deleted or
// not: the capture and filter framebuffers let go of theirs when a pass is
// done, or each probe would hold a second copy of its cube maps.
void detachColour(GLuint framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

int32_t firstBandPixels(int32_t size, double samplesPerTexel) {
    const double pixels = MaxSamplesPerDraw / samplesPerTexel;
    const double face = static_cast<double>(size) * static_cast<double>(size);
    return static_cast<int32_t>(pixels < face ? pixels : face);
}

// Notes whether level 10 holds light where the shading pass looks (the
// centres of the faces +x, +y and -y, where a bilinear read averages the
// four middle texels): a sum of their luminance above 1e-5.
void noteProbeLight(EnvProbe& p) {
    if (p.cubeTextures.count() < ProbeLevelCount || p.cubeTextures[ProbeLevelCount - 1] == 0) {
        p.lit = false;
        return;
    }
    const int32_t size = p.faceSizes[ProbeLevelCount - 1];
    std::vector<float> texels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3u);
    const int32_t low = size / 2 > 0 ? size / 2 - 1 : 0, high = size / 2 < size ? size / 2 : size - 1;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    glBindTexture(GL_TEXTURE_CUBE_MAP, p.cubeTextures[ProbeLevelCount - 1]);
    for (const int32_t face : {0, 2, 3}) {
        glGetTexImage(faceTarget(face), 0, GL_RGB, GL_FLOAT, texels.data());
        for (const int32_t y : {low, high})
            for (const int32_t x : {low, high})
                for (int32_t c = 0; c < 3; ++c) sum[c] += 0.25f * texels[static_cast<std::size_t>((y * size + x) * 3 + c)];
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    p.lit = 0.2126f * sum[0] + 0.7152f * sum[1] + 0.0722f * sum[2] > 1e-5f;
}

}  // namespace

FaceBasis cubeFaceBasis(int32_t face) {
    static const FaceBasis bases[6] = {
        {{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
        {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}},
    };
    return bases[face];
}

double probeRenderWork() {
    return 2.0 * CaptureWork + filterPassWork(0.1f, false) + filterPassWork(1.0f, false) + filterPassWork(1.0f, true);
}

double usualLoadingStepWork() { return UsualStepWork; }

double softwareSecondsFor(double work) { return work * UsualStepSeconds / UsualStepWork; }

void createProbes() {
    DemoState& s = demoState();
    for (const ProbeRow& row : probeTable) {
        auto* probe = new EnvProbe();
        probe->captureBeat = row.captureBeat;
        for (int j = 0; j < 3; ++j) probe->position[j] = row.position[j];
        s.envProbes.push(probe);
    }
}

void allocateCubeLevels(int32_t first, EnvProbe& p, int32_t end) {
    for (int32_t level = first; level < end; ++level) {
        glBindTexture(GL_TEXTURE_CUBE_MAP, p.cubeTextures[level]);
        setCubeSampling(GL_TEXTURE_CUBE_MAP);
        const int32_t size = p.faceSizes[level];
        for (int32_t face = 0; face < 6; ++face)
            glTexImage2D(faceTarget(face), 0, GL_RGBA16F, size, size, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
}

namespace {

// Puts a new half-float texture of the level's size (one that can be drawn
// into) in the level's place; returns the texture that was there.
GLuint newLevelTexture(EnvProbe& p, int32_t level) {
    const GLuint previous = p.cubeTextures[level];
    GLuint name = 0;
    glGenTextures(1, &name);
    p.cubeTextures[level] = name;
    allocateCubeLevels(level, p, level + 1);
    return previous;
}

}  // namespace

void clearProbeLevels(int32_t first, EnvProbe& p) {
    std::vector<uint32_t> black;
    for (int32_t level = first; level < ProbeLevelCount; ++level) {
        if (p.cubeTextures[level] == p.levelViews[level]) {
            // A kept level cannot be drawn into: its faces are written
            // black (shared exponent and mantissas 0; the alpha it is
            // sampled with is always 1).
            const int32_t size = p.faceSizes[level];
            black.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0u);
            glBindTexture(GL_TEXTURE_CUBE_MAP, p.levelViews[level]);
            for (int32_t face = 0; face < 6; ++face)
                glTexSubImage2D(faceTarget(face), 0, 0, 0, size, size, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV,
                                black.data());
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            continue;
        }
        for (int32_t face = 0; face < 6; ++face) {
            glBindFramebuffer(GL_FRAMEBUFFER, level == 0 ? p.captureFramebuffer : p.filterFramebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, faceTarget(face), p.cubeTextures[level], 0);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glActiveTexture(GL_TEXTURE0);
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, p.cubeTextures[level]);
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    noteProbeLight(p);
}

void createProbeTextures(EnvProbe& p) {
    if (p.cubeTextures.count() != 0) return;
    // The default probe is never captured: black, a 32nd of the size, with
    // its levels kept in the same places as every other probe's (the
    // shading pass reads them there, PROBE_LEVEL_PLACES).
    const bool black = &p == &defaultProbe;
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        p.cubeTextures.push(0);
        const int32_t size = probeFaceSize(level);
        p.faceSizes.push(black ? (size >> 5 > 0 ? size >> 5 : 1) : size);
    }
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    createLevelStorage(p);
    glGenFramebuffers(1, &p.captureFramebuffer);
    glGenFramebuffers(1, &p.filterFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    clearProbeLevels(0, p);
}

void captureProbe(EnvProbe& p) {
    Effect* effect = findActiveEffect(p.captureBeat);
    createProbeTextures(p);
    if (!effect) return;

    // The new level 0 is rendered while the probe still lends its previous
    // cube maps to the scene being captured.
    const GLuint old = p.cubeTextures[0];
    if (captureTexture == 0) {
        newLevelTexture(p, 0);
        captureTexture = p.cubeTextures[0];
        p.cubeTextures[0] = old;
    }
    const GLuint fresh = captureTexture;

    for (int32_t face = 0; face < 6; ++face) {
        glBindFramebuffer(GL_FRAMEBUFFER, p.captureFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, faceTarget(face), fresh, 0);
        glDisable(GL_DEPTH_TEST);
        const FaceBasis basis = cubeFaceBasis(face);
        if (face > 0) progressPoll();
        evaluateParameters(p.captureBeat);
        const float fov = 90.0f;
        setParam(CameraFovParam, &fov);
        setParam(CameraPositionParam, p.position);
        setParam(CameraUpParam, basis.up);
        setParam(CameraForwardParam, basis.forward);
        const int32_t savedWidth = renderWidth;
        const int32_t savedHeight = renderHeight;
        renderWidth = p.faceSizes[0];
        renderHeight = p.faceSizes[0];
        glViewport(0, 0, renderWidth, renderHeight);
        effect->render(p.captureBeat - effect->clip.startBeat, p.captureBeat, true);
        renderWidth = savedWidth;
        renderHeight = savedHeight;
        addProbeWork(CaptureWork / 6.0);
    }
    detachColour(p.captureFramebuffer);

    releaseLevelTexture(p, old);
    p.cubeTextures[0] = fresh;
    glBindTexture(GL_TEXTURE_CUBE_MAP, fresh);
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void prefilterProbe(EnvProbe& p, float sampleScale, bool refilter) {
    GLuint sources[ProbeLevelCount] = {};
    if (refilter) {
        for (int32_t level = 1; level < ProbeLevelCount; ++level) sources[level] = newLevelTexture(p, level);
        clearProbeLevels(1, p);
    } else {
        // A kept level cannot be drawn into: the filter draws into a
        // half-float texture of the level's own until packProbe.
        for (int32_t level = 1; level < ProbeLevelCount; ++level) {
            sources[level] = p.cubeTextures[0];
            if (p.cubeTextures[level] == p.levelViews[level]) newLevelTexture(p, level);
        }
    }

    for (int32_t level = 1; level < ProbeLevelCount; ++level) {
        const int32_t size = p.faceSizes[level];
        const float roughness = static_cast<float>(level) / 10.0f;
        const float areaScale = 256.0f / static_cast<float>(size);
        const float scale = sampleScale * probeQuality * areaScale * areaScale;
        const int32_t firstPixels = firstBandPixels(size, filterSamplesPerTexel(roughness, scale, refilter));
        for (int32_t face = 0; face < 6; ++face) {
            glFlush();
            progressPoll();
            glBindFramebuffer(GL_FRAMEBUFFER, p.filterFramebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, faceTarget(face), p.cubeTextures[level], 0);
            glViewport(0, 0, size, size);
            glDisable(GL_DEPTH_TEST);
            const FaceBasis basis = cubeFaceBasis(face);
            glUseProgram(programHandles[FilterProgram]);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, sources[level]);
            const int32_t f = FilterProgram;
            if (hasUniform(f, 1000))
                glUniform2f(1000, 1.0f / static_cast<float>(size), 1.0f / static_cast<float>(size));
            if (hasUniform(f, 0)) glUniform1f(0, roughness);
            if (hasUniform(f, 2)) glUniform3fv(2, 1, basis.forward);
            if (hasUniform(f, 3)) glUniform3fv(3, 1, basis.up);
            if (hasUniform(f, 10)) glUniform1f(10, scale);
            if (hasUniform(f, 20)) glUniform1f(20, refilter ? 1.0f : 0.0f);
            const double bandsBefore = drawBandTotalSeconds();
            drawRectangleInBands(-1, -1, 1, 1, firstPixels);
            probeFilterSeconds += drawBandTotalSeconds() - bandsBefore;
            addProbeWork(static_cast<double>(size) * size * filterSamplesPerTexel(roughness, scale, refilter));
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glUseProgram(0);
            glActiveTexture(GL_TEXTURE0);
        }
        detachColour(p.filterFramebuffer);
        glBindTexture(GL_TEXTURE_CUBE_MAP, p.cubeTextures[level]);
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    if (refilter) {
        for (int32_t level = 1; level < ProbeLevelCount; ++level) releaseLevelTexture(p, sources[level]);
    }
    noteProbeLight(p);
}

EnvProbe* getProbe(int32_t index) {
    DemoState& s = demoState();
    if (index < 0 || index >= s.envProbes.count()) return nullptr;
    return s.envProbes[index];
}

// Probe capture and filtering keep every draw short (DrawBands).
constexpr double ProbeDrawSeconds = 0.5;

void renderProbes() {
    DemoState& s = demoState();
    const double savedBand = drawBandSeconds();
    setDrawBandSeconds(ProbeDrawSeconds);
    for (int32_t i = 0; i < s.envProbes.count(); ++i) {
        EnvProbe* p = getProbe(i);
        probeWorkDone = 0.0;
        probeWorkShown = true;
        createProbeTextures(*p);
        clearProbeLevels(0, *p);
        captureProbe(*p);
        prefilterProbe(*p, 0.1f, false);
        // The second capture sees every level through the probe's own
        // views, as the first did, so the scene's programs need no second
        // compile for other texture state.
        packProbe(*p);
        captureProbe(*p);
        prefilterProbe(*p, 1.0f, false);
        prefilterProbe(*p, 1.0f, true);
        packProbe(*p);
        probeWorkShown = false;
        progressStep();
    }
    releaseCaptureTexture();
    setDrawBandSeconds(savedBand);
}

void releaseCaptureTexture() {
    if (captureTexture == 0) return;
    glDeleteTextures(1, &captureTexture);
    captureTexture = 0;
}

void bindProbe(const EnvProbe& probe) {
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE10 + level));
        glBindTexture(GL_TEXTURE_CUBE_MAP, probe.cubeTextures.count() > level ? probe.cubeTextures[level] : 0);
    }
    // The levels' storage, where the shading pass reads any level with one
    // fetch per storage rather than one per level.
    for (int32_t s = 0; s < ProbeStorageUnits; ++s) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE21 + s));
        glBindTexture(s == 0 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_CUBE_MAP_ARRAY,
                      s < probe.levelStorageCount ? probe.levelStorage[s] : 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

void packProbe(EnvProbe& p) {
    std::vector<uint16_t> face;
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        const GLuint own = p.cubeTextures[level];
        const GLuint view = p.levelViews[level];
        if (own == view) continue;
        const int32_t size = p.faceSizes[level];
        face.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4u);
        for (int32_t f = 0; f < 6; ++f) {
            glBindTexture(GL_TEXTURE_CUBE_MAP, own);
            glGetTexImage(faceTarget(f), 0, GL_RGBA, GL_HALF_FLOAT, face.data());
            glBindTexture(GL_TEXTURE_CUBE_MAP, view);
            glTexSubImage2D(faceTarget(f), 0, 0, 0, size, size, GL_RGBA, GL_HALF_FLOAT, face.data());
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        releaseLevelTexture(p, own);
        p.cubeTextures[level] = view;
    }
    noteProbeLight(p);
}

int64_t probeLevelValueCount(const EnvProbe& p) {
    int64_t count = 0;
    for (int32_t level = 0; level < p.faceSizes.count(); ++level)
        count += 6 * 4 * static_cast<int64_t>(p.faceSizes[level]) * p.faceSizes[level];
    return count;
}

void readProbeLevels(const EnvProbe& p, uint16_t* values) {
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        const std::size_t faceValues = 4u * static_cast<std::size_t>(p.faceSizes[level]) * p.faceSizes[level];
        glBindTexture(GL_TEXTURE_CUBE_MAP, p.cubeTextures[level]);
        for (int32_t f = 0; f < 6; ++f) {
            glGetTexImage(faceTarget(f), 0, GL_RGBA, GL_HALF_FLOAT, values);
            values += faceValues;
        }
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

void writeProbeLevels(EnvProbe& p, const uint16_t* values) {
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        const int32_t size = p.faceSizes[level];
        const std::size_t faceValues = 4u * static_cast<std::size_t>(size) * size;
        if (p.cubeTextures[level] != p.levelViews[level]) {
            releaseLevelTexture(p, p.cubeTextures[level]);
            p.cubeTextures[level] = p.levelViews[level];
        }
        glBindTexture(GL_TEXTURE_CUBE_MAP, p.levelViews[level]);
        for (int32_t f = 0; f < 6; ++f) {
            glTexSubImage2D(faceTarget(f), 0, 0, 0, size, size, GL_RGBA, GL_HALF_FLOAT, values);
            values += faceValues;
        }
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    noteProbeLight(p);
}

void releaseProbes() {
    DemoState& s = demoState();
    for (EnvProbe* probe : s.envProbes) delete probe;
    s.envProbes.clear();
}
