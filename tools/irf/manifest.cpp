// Pack manifests: not written yet.
