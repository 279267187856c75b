/*
 * Computes a fixed test picture on the CPU and sends it through the post graph in place of a
 * rendered scene. Each pixel follows from its position alone, so the same size gives the same
 * picture. drawFrame keeps the last picture and uploads it again for each frame, so only the
 * graph's own work changes over time. The post graph must exist, with at least one node, before a
 * frame is drawn.
 */
#include "SyntheticScene.h"

#include <cmath>

#include "common/Display.h"
#include "common/GlApi.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "scenes/Camera.h"
#include "timeline/CatalogueParameters.h"
#include "timeline/Timeline.h"

namespace synthetic {

std::vector<float> makeScene(int32_t width, int32_t height) {
    std::vector<float> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    struct Spot {
        float x, y, radius, distance, r, g, b;
    };
    // Positions are fractions of the picture, the radius is a fraction of its height. The colours
    // lie far above 1, so they need a float target to survive the upload.
    const Spot spots[] = {
        {0.22f, 0.62f, 0.018f, 2.5f, 40.0f, 30.0f, 18.0f},   // near, out of focus
        {0.50f, 0.45f, 0.012f, 6.0f, 60.0f, 55.0f, 50.0f},   // in focus
        {0.74f, 0.70f, 0.010f, 25.0f, 20.0f, 35.0f, 60.0f},  // far
        {0.86f, 0.30f, 0.006f, 12.0f, 80.0f, 20.0f, 10.0f},
        {0.35f, 0.25f, 0.008f, 4.0f, 10.0f, 40.0f, 20.0f},
    };
    for (int32_t y = 0; y < height; ++y) {
        // Sampling at pixel centres keeps u and v strictly between 0 and 1 at any size.
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
        for (int32_t x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            float* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4u];
            // Ground: a checker that recedes towards the horizon at 0.55.
            float r, g, b, distance;
            if (v < 0.55f) {
                // The distance grows with the square of the height, from 1 at the bottom edge to
                // 41 at the horizon; v = 0.11 gives 1 + 40 * 0.04 = 2.6.
                distance = 1.0f + 40.0f * v / 0.55f * v / 0.55f;
                // Squares are a sixteenth of the width across and one unit of distance deep. At u
                // = 0.53 and v = 0.11 the sum is 8 + 2 = 10, which is even, so the square is the
                // bright one.
                const float checker = (static_cast<int>(u * 16.0f) + static_cast<int>(distance)) % 2 == 0 ? 0.6f : 0.25f;
                r = 0.45f * checker;
                g = 0.40f * checker;
                b = 0.35f * checker;
            } else {
                // Sky, with a band of distant pillars on the left.
                distance = 99999999.0f;
                r = 0.25f + 0.4f * (1.0f - v);
                g = 0.40f + 0.3f * (1.0f - v);
                b = 0.75f;
                // Pillars repeat every twelfth of the width and fill 35 % of it. Their tops rise
                // to the right: at u = 0.4 they end at v = 0.67.
                if (u < 0.45f && std::fmod(u * 12.0f, 1.0f) < 0.35f && v < 0.55f + 0.3f * u) {
                    distance = 30.0f;
                    r = 0.18f;
                    g = 0.16f;
                    b = 0.15f;
                }
            }
            const float aspect = static_cast<float>(width) / static_cast<float>(height);
            for (const Spot& s : spots) {
                // Scaling by the aspect ratio measures both axes in picture heights, which keeps
                // the spots round.
                const float dx = (u - s.x) * aspect, dy = v - s.y;
                if (dx * dx + dy * dy < s.radius * s.radius) {
                    r = s.r;
                    g = s.g;
                    b = s.b;
                    distance = s.distance;
                }
            }
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = distance;
        }
    }
    return pixels;
}

void loadDefaultParameters() { loadCatalogueParameters(); }

void drawFrame(float time) {
    static std::vector<float> scene;
    static int32_t sceneWidth = 0, sceneHeight = 0;
    // The picture is rebuilt only when the render size changes; the upload below reads exactly
    // renderWidth * renderHeight pixels from it.
    if (sceneWidth != renderWidth || sceneHeight != renderHeight) {
        scene = makeScene(renderWidth, renderHeight);
        sceneWidth = renderWidth;
        sceneHeight = renderHeight;
    }
    updateCamera();
    RenderGraph& post = *demoState().postGraph;
    post.begin();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, post.nodes[0]->target->colourTextures[0]);
    // This replaces the contents of storage that already exists, so the target must be at least
    // the render size. It has to come before post.run, which reads the picture from there.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, renderWidth, renderHeight, GL_RGBA, GL_FLOAT, scene.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    updatePostUniforms(time);
    post.run(time);
}

}  // namespace synthetic
