# The speech engine's the audio output channel and its resampler: tests join here as the modules land.
