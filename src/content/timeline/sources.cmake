# The show's timeline sources, in the order the compiler reads them: the
# effects first (their order is the effect order), then the clips.
set(TIMELINE_SOURCES effects.toml accents.toml looks.toml)
