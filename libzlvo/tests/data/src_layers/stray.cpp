// A top-level file the layer table does not place.
