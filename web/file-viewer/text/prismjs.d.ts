// The highlighter's files set up a global and export nothing we read.
declare module 'prismjs';
declare module 'prismjs/components/*';
