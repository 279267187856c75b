// The operating-system layer: everything the demo needs of the system, and
// nothing more. The rest of the program includes only this header (and
// common/GlApi.h for OpenGL); no system or toolkit header is seen outside
// src/platform/.
//
// Linux backend: SDL2 for the display, window, context, events and audio,
// GTK3 for the settings dialog. The Win32 backend (win32/) implements the
// same functions with the dialog manager, ChangeDisplaySettings, WGL and
// wave-out.
//
// Ending the process is common/Process.h (endProcess, fatalError).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Text of the last failure of a platform call, for the one-line messages
// of the start-up. Never null.
const char* lastError();

// Makes the program's own folder the working directory, where the system
// may start a program elsewhere (Windows shortcuts); music.ogg and data/
// lie beside the program. Does nothing on Linux.
void enterProgramFolder();

// Makes the C library's allocator hand freed memory back to the system
// rather than keep it for later. A software renderer's shader compiler
// allocates and frees hundreds of megabytes in large blocks during the
// loading, which the allocator would otherwise hold on to for good (a pool
// per thread that ever allocated, and a size above which blocks are mapped
// on their own that grows with every large block freed). Call it first in
// main, before any thread starts.
// Nothing where the system's allocator already gives memory back.
void returnFreedMemory();
// Once loading is over: the allocator keeps some tens of megabytes spare at
// the top of the heap, which the renderer uses again in every frame (until
// then little is kept, so that what the loading freed does not stay
// resident). Nothing where returnFreedMemory does nothing.
void keepFreedMemoryForFrames();

// Shows a fatal error's line where the user can see it besides stderr: a
// message box on Windows when nobody reads the program's stderr. Nothing
// on Linux.
void showFatalMessage(const char* line);

// ---------------------------------------------------------------------------
// Files

// This user's folder for data the program can make again (the filtered
// environment probes): $XDG_CACHE_HOME/quorvane, or ~/.cache/quorvane when
// that variable is unset or not an absolute path, on Linux;
// %LOCALAPPDATA%\Quorvane on Windows. Empty when the system names no such
// place, with *why saying so ("HOME is not set"). The folder itself may not
// exist yet.
std::filesystem::path userCacheFolder(std::string* why = nullptr);

// The running program's own file, or an empty path.
std::filesystem::path programFile();

// ---------------------------------------------------------------------------
// Display modes and the settings dialog

struct DisplayModeInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;  // bits each pixel occupies in memory (32 for 8-bit RGB padded)
};

// Mode number index of the current display, counted from 0. False when the
// display has no mode with that number (or there is no display at all).
bool displayMode(int32_t index, DisplayModeInfo* mode);

struct SettingsDialogContent {
    const char* caption;
    const char* note;         // centred text above the list
    const char* okLabel;      // the default button: Return presses it
    const char* cancelLabel;  // Escape and the close box mean this one too
    const char* const* entries;
    int32_t entryCount;
    int32_t selection;  // preselected entry, -1 for none
};

enum class DialogResult { Ok, Cancel, Failed };

// Shows the modal settings dialog. After Ok, *selection is the chosen entry
// (-1 when none was selected). Failed: the dialog could not be shown at all
// (no display, no toolkit).
DialogResult runSettingsDialog(const SettingsDialogContent& content, int32_t* selection);

// ---------------------------------------------------------------------------
// Display, window and OpenGL context. One window for the whole run.

// Connects to the display. False when there is none.
bool openDisplay();

// Asks for a temporary full-screen display mode. Where the system cannot
// switch modes the window covers the screen at the desktop size instead.
bool setDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel);

// Creates the borderless full-screen window in the mode asked for, with a
// double-buffered RGBA pixel format (8 alpha bits, the depth buffer closest
// to 32 bits, no stencil), and hides the mouse cursor (also on failure).
// The window stays hidden until showWindow.
bool createWindow(const char* title, int32_t width, int32_t height);

// An ordinary framed window of the given size (no mode switch, cursor
// visible), for tools that run beside the desktop such as the studio.
bool createFramedWindow(const char* title, int32_t width, int32_t height);

// Size of the window's framebuffer in pixels as the system made it.
void windowSize(int32_t* width, int32_t* height);

// Creates an OpenGL context of at least major.minor in the compatibility
// profile on the window and makes it current.
bool createGLContext(int32_t major, int32_t minor);

// Address of an OpenGL function, or null. The three window-system names of
// the entry-point table map to this system's equivalents:
// wglSwapIntervalEXT to an int APIENTRY(int) that sets the swap interval (a negative
// interval means adaptive; where that is not offered it falls back to
// vertical sync, then to none), wglCreateContextAttribsARB and
// wglChoosePixelFormatARB to the context and framebuffer-configuration
// functions of the system's GL binding.
void* glProcAddress(const char* name);

// A second context sharing the objects of the window's context, for a
// worker thread of the tools; null where the system offers none. The
// calling thread's current context stays current. A worker makes it current
// on its own thread (null releases it there) and deletes it when done.
void* createSharedGLContext();
bool makeSharedGLContextCurrent(void* context);
void deleteSharedGLContext(void* context);

void showWindow();
void swapBuffers();
// Deletes the OpenGL context (and every object in it) and the window, and
// lets go of the display: the end of a run that ends normally. Nothing
// may draw after it.
void closeDisplay();

// ---------------------------------------------------------------------------
// Window events, taken without blocking.

enum class EventKind : int32_t {
    None = 0,
    KeyDown,
    KeyUp,
    MouseMove,   // x, y, dx, dy
    MouseDown,   // button, x, y
    MouseUp,     // button, x, y
    MouseWheel,  // wheel
    WindowDestroyed,  // the window is gone (closed by the user or the system)
    Quit,             // the quit request posted by postQuit
    Other,
};

// Virtual key codes (the values of the Win32 virtual keys). Letters and
// digits are their upper-case ASCII codes.
inline constexpr int32_t KeyBackspace = 0x08;
inline constexpr int32_t KeyEscape = 27;
inline constexpr int32_t KeyShift = 0x10;
inline constexpr int32_t KeyControl = 0x11;
inline constexpr int32_t KeySpace = 0x20;
inline constexpr int32_t KeyPageUp = 0x21;
inline constexpr int32_t KeyPageDown = 0x22;
inline constexpr int32_t KeyHome = 0x24;
inline constexpr int32_t KeyLeft = 0x25;
inline constexpr int32_t KeyUp = 0x26;
inline constexpr int32_t KeyRight = 0x27;
inline constexpr int32_t KeyDown = 0x28;
inline constexpr int32_t KeyF1 = 0x70;
inline constexpr int32_t KeyPlus = 0xBB;   // '=' / '+' and the keypad's +
inline constexpr int32_t KeyMinus = 0xBD;  // '-' and the keypad's -
inline constexpr int32_t KeyOpenBracket = 0xDB;
inline constexpr int32_t KeyCloseBracket = 0xDD;
inline constexpr int32_t KeySlash = 0xBF;  // '/' and '?'

inline constexpr int32_t MouseLeft = 1;
inline constexpr int32_t MouseMiddle = 2;
inline constexpr int32_t MouseRight = 3;

struct Event {
    EventKind kind = EventKind::None;
    int32_t key = 0;       // KeyDown, KeyUp: virtual key code
    bool repeat = false;   // KeyDown: the system's repeat of a key held down
    int32_t exitCode = 0;  // Quit
    int32_t x = 0, y = 0;  // mouse events: in window pixels, origin top-left
    int32_t dx = 0, dy = 0;  // MouseMove: since the last move (also while captured)
    int32_t button = 0;    // MouseDown, MouseUp: MouseLeft, MouseMiddle or MouseRight
    int32_t wheel = 0;     // MouseWheel: steps, away from the user positive
};

// Hides the pointer and keeps it in the window, moves then reporting only
// dx and dy (true), or gives it back (false). False where not offered.
bool captureMouse(bool capture);

// Takes the next waiting event, translated; false when the queue is empty.
bool pollEvent(Event* event);
// Posts the quit request; it is taken from the queue after the events
// already waiting.
void postQuit(int32_t exitCode);
// The system's own handling of an event the program does not handle.
void defaultEventProcessing(const Event& event);

// Watching for the end of the run while loading. A software renderer
// compiles a large program at its first draw: one driver call that can
// take many seconds, and Escape or the close box must still end the run at
// once. Between beginQuitWatch and endQuitWatch the system looks at the
// window's waiting events from a thread of its own every few tens of
// milliseconds and calls onQuit on that thread when Escape was pressed or
// the window is being closed; onQuit ends the process. Other events stay
// in the queue for pollEvent. Where only the thread that made the window
// may take its events (Windows) this does nothing, and the loading's own
// pauses between pieces of work take them.
void beginQuitWatch(void (*onQuit)());
void endQuitWatch();

// ---------------------------------------------------------------------------
// Threads

struct Thread;
using ThreadProc = int (*)();

// Starts proc on a thread of its own (default stack size). Null on failure.
Thread* startThread(ThreadProc proc);
// Waits at most timeoutMs for the thread to end. True when it has ended.
bool waitThread(Thread* thread, uint32_t timeoutMs);
// Frees the handle of a thread that has ended (waitThread returned true).
// Null does nothing.
void releaseThread(Thread* thread);
void sleepMilliseconds(uint32_t milliseconds);

// ---------------------------------------------------------------------------
// Audio output: a device playing a queue of blocks of 16-bit PCM.

// One queued block: its first sample and its length in bytes. The caller
// owns the block and the samples; the device holds the pointer from write
// until the block's Done notice.
struct AudioBlock {
    const int16_t* data = nullptr;
    uint32_t bytes = 0;
    uint32_t prepared = 0;
};

// Notices the device posts to the thread that opened it, in order.
enum class AudioNotice : int32_t { Open, Close, Done };

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens the device for interleaved signed 16-bit PCM; it starts
    // playing (an empty queue plays nothing). Posts Open.
    virtual bool open(int32_t channels, int32_t sampleRate) = 0;
    // Stops playback, hands every queued block back with a Done notice and
    // sets the position to 0. Does not change paused or playing.
    virtual void reset() = 0;
    virtual void prepare(AudioBlock* block) = 0;
    // Appends a block to the queue; it plays after the ones before it.
    virtual void write(AudioBlock* block) = 0;
    virtual void pause() = 0;
    virtual void restart() = 0;
    // Closes the device (after reset). Posts Close; later writes are
    // ignored and play nothing.
    virtual void close() = 0;

    // Sample frames played since the last reset: grows only while the
    // device plays queued blocks, smoothly between the device's own
    // updates, never backwards and never past what was handed to it.
    // False when the device is not open.
    virtual bool position(uint32_t* frames) = 0;

    // Like reset, but the position then goes on from frames instead of 0:
    // the next block written plays as the frames from there. False where
    // the device cannot do that; it has then been reset as by reset().
    virtual bool seek(uint32_t frames) {
        (void)frames;
        reset();
        return false;
    }

    // Waits at most timeoutMs for a notice. True when one is waiting.
    virtual bool waitNotice(uint32_t timeoutMs) = 0;
    // Takes the oldest waiting notice; false when there is none.
    virtual bool takeNotice(AudioNotice* notice) = 0;
};

// The system's first audio output device (not yet open). Where no sound
// device opens, open() falls back to the silent output below and says so
// with one line on stderr.
AudioOutput* createAudioOutput();

// An output without a device: the queue plays into nothing, and the
// position is the time spent playing on the system's monotonic clock times
// the rate (paused, restarted, reset and dry like a device's), so the
// music's clock keeps real time on a machine without sound.
AudioOutput* createSilentAudioOutput();

}  // namespace platform
