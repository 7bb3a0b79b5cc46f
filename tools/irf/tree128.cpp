// English letter-to-sound tree set encoder: not written yet.
