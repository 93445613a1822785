// The highlighter's typings declare its deep import paths as ambient modules: load them.
/// <reference types="react-syntax-highlighter" />
