# The speech engine's the prompt-sound decoders: tests join here as the modules land.
