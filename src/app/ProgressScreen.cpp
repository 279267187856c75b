/*
 * Draws the loading bar in the window and keeps the run closable while loading. planLoading sets
 * how much of the bar the steps take; the step handler then takes waiting events, draws the bar
 * and counts the step, and the partial handler moves the bar on between two steps. Both share
 * progressStepsDone and litCellsShown. The step that reaches the total removes the poll and
 * partial handlers, ends the quit watch and leaves the window black for the show.
 */
#include "app/ProgressScreen.h"

#include <cmath>

#include "app/WindowProc.h"
#include "common/Display.h"
#include "common/GlApi.h"
#include "common/Process.h"
#include "common/Progress.h"
#include "content/ProjectData.h"
#include "platform/Platform.h"

uint8_t firstProgressStep = 1;
uint32_t progressStepsDone = 0;

namespace {

constexpr uint32_t ProgramSteps = 45;
constexpr uint32_t TextureSteps = 7;
constexpr uint32_t ProbeSteps = 5;
constexpr float CanvasWidth = 1280.0f;
constexpr int BlackFramesAfterLoading = 8;

// Lit cells in the bar last drawn; -1 matches no result of litCells, so the first comparison
// cannot suppress a drawing.
int32_t litCellsShown = -1;

// The bar is drawn between pieces of the loading's GPU work, into the
// window: whatever that work had bound or set stays as it was, so that
// what it draws does not depend on when the bar was drawn.
class KeptDrawState {
public:
    KeptDrawState() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
        // The 2D texture binding belongs to a unit, and the bar changes it on unit 0, so that unit
        // is selected before asking, after the caller's active unit has been noted.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        // Modelview stays the current mode, which the glPushMatrix and glPopMatrix pair in
        // drawProgressBar relies on.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The scissor test would cut both the clear and the cells, down to nothing with an empty
        // box.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
    }
    ~KeptDrawState() {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // After the matrix pops, because it also brings back the caller's matrix mode. It does not
        // cover the program or the framebuffer bindings, which are restored by hand below.
        glPopAttrib();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glActiveTexture(static_cast<GLenum>(activeTexture_));
        glUseProgram(static_cast<GLuint>(program_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    }

private:
    GLint drawFramebuffer_ = 0, readFramebuffer_ = 0, program_ = 0, activeTexture_ = 0, texture_ = 0;
};

// A cell's threshold grows with its index, so the lit cells are an unbroken run from cell 0 and
// counting can stop at the first black one.
int32_t litCells(float fraction) {
    int32_t lit = 0;
    while (lit < ProgressCellCount && progressCellColour(lit, fraction) != 0.0f) ++lit;
    return lit;
}

void clearToBlack() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

// Each effect counts twice, once for its init and once for its warm-up: 10 effects give 45 + 7 + 5
// + 20 = 77 steps.
uint32_t progressTotalFor(uint32_t effectCount) {
    return ProgramSteps + TextureSteps + ProbeSteps + 2 * effectCount;
}

uint32_t progressTotal() { return progressTotalFor(projectDataInts[0]); }

// Divides by total - 1 because the bar is drawn with the count before the current step: of 77
// steps the first draws 0/76 and the last 76/76, a full bar.
float progressFraction(uint32_t done, uint32_t total) {
    if (total <= 1) return 1.0f;
    return static_cast<float>(static_cast<double>(done) / static_cast<double>(total - 1));
}

// About 0.75 at both ends of the bar and 1.0 in the middle. It never reaches 0, which litCells
// takes to mean unlit.
float progressCellGrey(int32_t cell) {
    const float f = static_cast<float>(cell) / static_cast<float>(ProgressCellCount);
    const float angle = 3.1459f * f;
    return 0.75f + 0.25f * std::sin(angle);
}

float progressCellColour(int32_t cell, float fraction) {
    const float f = static_cast<float>(cell) / static_cast<float>(ProgressCellCount);
    return fraction < f ? 0.0f : progressCellGrey(cell);
}

// Centre x, y and half sizes a, b; fill moves only the right edge. With a = 7, fill 1 puts it at x
// + 7, 0.5 at x and 0 at x - 7, an empty cell.
void drawProgressCell(float a, float b, float x, float y, float fill) {
    const float w = 2.0f * a * fill - a;
    glBegin(GL_QUADS);
    glVertex2f(x - a, y - b);
    glVertex2f(x + w, y - b);
    glVertex2f(x + w, y + b);
    glVertex2f(x - a, y + b);
    glEnd();
}

void drawProgressBar(float fraction) {
    glUseProgram(0);
    glPushMatrix();
    clearToBlack();
    // The letterbox; left in place for the frames after loading.
    const Viewport v = letterboxViewport();
    glViewport(v.x, v.y, v.width, v.height);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float aspect = static_cast<float>(renderHeight) / static_cast<float>(renderWidth);
    glLineWidth(1.0f);
    // Modelview is the current mode, so this goes there and the pop below removes it, while the
    // projection stays identity. Top is 0, so y runs downwards; a 16:9 picture gives a canvas of
    // 1280 x 720.
    glOrtho(0.0, CanvasWidth, CanvasWidth * aspect, 0.0, 0.0, 1000.0);
    for (int32_t i = 0; i < ProgressCellCount; ++i) {
        const float grey = progressCellColour(i, fraction);
        glColor3f(grey, grey, grey);
        // Centres lie 7 units apart but a cell is 14 wide, so neighbours overlap by half: cell 0
        // covers x 244 to 258, cell 1 251 to 265.
        drawProgressCell(7.0f, 7.0f, static_cast<float>(251 + 7 * i), 356.0f, 1.0f);
    }
    glPopMatrix();
}

// Escape (through the quit request it posts) and the close box end the
// run at once.
static void takeLoadingEvents() {
    platform::Event event;
    while (platform::pollEvent(&event)) {
        windowProc(event);
        if (event.kind == platform::EventKind::Quit) endProcess(0);
    }
}

void progressScreenStep() {
    if (firstProgressStep) {
        firstProgressStep = 0;
        clearToBlack();
        platform::swapBuffers();
        platform::sleepMilliseconds(1000);
    }
    takeLoadingEvents();
    const uint32_t total = progressTotal();
    // Taken before the count goes up, so the first bar stands at the start.
    const float fraction = loadingFraction(progressStepsDone, total, 0.0);
    progressStepsDone += 1;
    drawProgressBar(fraction);
    litCellsShown = litCells(fraction);
    platform::swapBuffers();
    if (progressStepsDone == total) {
        // The show takes its events in the main loop only.
        setProgressPollHandler(nullptr);
        setProgressPartialHandler(nullptr);
        platform::endQuitWatch();
        platform::sleepMilliseconds(1000);
        for (int i = 0; i < BlackFramesAfterLoading; ++i) {
            clearToBlack();
            platform::swapBuffers();
        }
    }
}

void planLoading(double probeStepWeight) {
    beginLoadingWork(progressTotal());
    // The probe steps follow the programs, the textures and one init per effect, so with 10
    // effects they start at 62. This sum must follow the order in runLoadingSequence.
    loadingWork().weigh(0, ProgramSteps + TextureSteps + projectDataInts[0], ProbeSteps, probeStepWeight);
}

// Without a plan for exactly this total, all steps count the same and partial is ignored.
float loadingFraction(uint32_t done, uint32_t total, double partial) {
    const LoadingWork& work = loadingWork();
    if (work.steps() != total) return progressFraction(done, total);
    return static_cast<float>(work.fraction(done, partial));
}

void progressScreenPartial(double partial) {
    takeLoadingEvents();
    if (firstProgressStep || progressStepsDone == 0) return;
    const uint32_t total = progressTotal();
    if (progressStepsDone >= total) return;
    // The bar last drawn, part of the way to the next one; drawn again only
    // when another cell lights up.
    const float fraction = loadingFraction(progressStepsDone - 1, total, partial);
    const int32_t lit = litCells(fraction);
    if (lit == litCellsShown) return;
    // Made only once a redraw is certain; it restores the caller's state on return, after the
    // swap.
    const KeptDrawState kept;
    drawProgressBar(fraction);
    litCellsShown = lit;
    platform::swapBuffers();
}

void installProgressScreen() {
    setProgressStepHandler(&progressScreenStep);
    setProgressPollHandler(&takeLoadingEvents);
    setProgressPartialHandler(&progressScreenPartial);
    // A single driver call of the loading (a large program compiled at its
    // first draw) can outlast any pause between pieces of work.
    platform::beginQuitWatch([] { endProcess(0); });
}
